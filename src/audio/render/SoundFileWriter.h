#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "audio/render/FileOutput.h"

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
/// Whether this program can write format, mono, at sampleRate (through the libsndfile it runs
/// with, or LAME for MP3).
bool formatSupported(AudioFormat format, std::int32_t sampleRate);
/// Why format cannot be written at sampleRate, for the user.
std::string unsupportedReason(AudioFormat format, std::int32_t sampleRate);

/// Writes mono 16-bit samples to an audio file: WAV (16-bit PCM; RF64 past 4 GiB), FLAC or Ogg
/// Vorbis through libsndfile, MP3 through LAME. The file is written under a temporary name beside
/// target and takes target's name only at commit(); destroyed uncommitted (a failure, a cancel), it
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
    class Mp3Encoder;

private:
    void discard();
    [[noreturn]] void fail(const std::string& libraryReason);

    std::string m_target;
    std::string m_temporary;
    std::unique_ptr<BufferedFile> m_io;
    std::unique_ptr<Mp3Encoder> m_mp3;  // MP3 goes through LAME, the rest through libsndfile
    sf_private_tag* m_file = nullptr;
};

}  // namespace audio
