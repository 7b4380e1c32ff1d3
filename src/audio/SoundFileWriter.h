#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "FileOutput.h"

struct sf_private_tag;

namespace audio {

/// The audio file formats a rendering is saved in.
enum class AudioFormat { Wav, Flac, Ogg, Mp3 };

/// The format named by name ("wav", "flac", "ogg", "mp3", any case); empty for another name.
std::optional<AudioFormat> formatNamed(std::string_view name);
/// The format of a file name's extension (".oga" is Ogg too); empty for another extension.
std::optional<AudioFormat> formatOfPath(std::string_view path);
/// "WAV", "FLAC", "Ogg Vorbis" or "MP3".
std::string formatTitle(AudioFormat format);
/// Whether the libsndfile this program runs with writes format, mono, at sampleRate.
bool formatSupported(AudioFormat format, std::int32_t sampleRate);

/// Writes mono 16-bit samples to an audio file through libsndfile: WAV (16-bit PCM; RF64 past
/// 4 GiB), FLAC, Ogg Vorbis or MP3. The file is written under a temporary name beside target
/// and takes target's name only at commit(); destroyed uncommitted (a failure, a cancel), it
/// removes the temporary file, so target is never half written. Throws engine::UserError with
/// the system's or the library's reason. One thread at a time.
class SoundFileWriter : public SampleSink {
public:
    SoundFileWriter(std::string target, AudioFormat format, std::int32_t sampleRate);
    ~SoundFileWriter() override;
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    void write(std::span<const std::int16_t> samples) override;
    /// Completes the file and renames it to target.
    void commit();

    /// The temporary file being written.
    const std::string& temporaryPath() const { return m_temporary; }

    /// The file under libsndfile's writes, which it gathers in a buffer (see the .cpp).
    class BufferedFile;

private:
    void discard();
    [[noreturn]] void fail(const std::string& libraryReason);

    std::string m_target;
    std::string m_temporary;
    std::unique_ptr<BufferedFile> m_io;
    sf_private_tag* m_file = nullptr;
};

}  // namespace audio
