#include "audio/render/SoundFileWriter.h"

#include <lame/lame.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/UserError.h"

namespace audio {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

int majorFormat(AudioFormat format) {
    switch (format) {
        case AudioFormat::Wav:
            // RF64 that stays plain WAV below 4 GiB: a whole book at a high rate may not fit.
            return SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
        case AudioFormat::Flac:
            return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        case AudioFormat::Ogg:
            return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        case AudioFormat::Mp3:
            break;  // through LAME itself, not libsndfile
    }
    return 0;
}

SF_INFO infoFor(AudioFormat format, std::int32_t sampleRate) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = majorFormat(format);
    return info;
}

// MPEG audio has these sampling frequencies only.
constexpr std::int32_t kMpegRates[] = {8000,  11025, 12000, 16000, 22050,
                                       24000, 32000, 44100, 48000};

std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// libsndfile writes every encoded frame or page straight to its file: an MP3 hour of 8000
// samples/s made about 50 000 write calls. Its virtual I/O gathers them into large writes.
class SoundFileWriter::BufferedFile {
public:
    explicit BufferedFile(int fd) : m_fd(fd) { m_buffer.reserve(kBufferBytes); }
    ~BufferedFile() { ::close(m_fd); }
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    /// The system's reason for the first failed call; empty while none failed.
    const std::string& failure() const { return m_failure; }

    /// Writes the buffer out; false (and failure() set) when the system refuses.
    bool flush() {
        const bool ok = writeAll(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
        return ok;
    }

    /// Appends bytes at the end; false (and failure() set) when the system refuses.
    bool append(const void* data, std::size_t bytes) {
        const auto* from = static_cast<const char*>(data);
        if (m_buffer.size() + bytes > kBufferBytes && !flush()) return false;
        if (bytes >= kBufferBytes) return writeAll(from, bytes);
        m_buffer.insert(m_buffer.end(), from, from + bytes);
        return true;
    }

    /// Overwrites bytes at offset, once everything before is written.
    bool overwrite(off_t offset, const void* data, std::size_t bytes) {
        if (!flush()) return false;
        if (pwrite(m_fd, data, bytes, offset) != ssize_t(bytes)) {
            failed();
            return false;
        }
        return true;
    }

    static SF_VIRTUAL_IO callbacks() {
        SF_VIRTUAL_IO io{};
        io.get_filelen = [](void* self) -> sf_count_t {
            auto& file = *static_cast<BufferedFile*>(self);
            struct stat status {};
            if (!file.flush() || fstat(file.m_fd, &status) != 0) return file.failed();
            return status.st_size;
        };
        io.seek = [](sf_count_t offset, int whence, void* self) -> sf_count_t {
            auto& file = *static_cast<BufferedFile*>(self);
            if (!file.flush()) return -1;
            const off_t position = lseek(file.m_fd, off_t(offset), whence);
            if (position < 0) return file.failed();
            file.m_position = position;
            return position;
        };
        io.read = [](void* data, sf_count_t count, void* self) -> sf_count_t {
            auto& file = *static_cast<BufferedFile*>(self);
            if (!file.flush()) return 0;
            const ssize_t got = ::read(file.m_fd, data, std::size_t(count));
            if (got < 0) {
                file.failed();
                return 0;
            }
            file.m_position += got;
            return got;
        };
        io.write = [](const void* data, sf_count_t count, void* self) -> sf_count_t {
            auto& file = *static_cast<BufferedFile*>(self);
            if (!file.append(data, std::size_t(count))) return 0;
            file.m_position += count;
            return count;
        };
        io.tell = [](void* self) -> sf_count_t {
            return static_cast<BufferedFile*>(self)->m_position;
        };
        return io;
    }

private:
    static constexpr std::size_t kBufferBytes = 1 << 18;

    bool writeAll(const char* data, std::size_t bytes) {
        while (bytes > 0) {
            const ssize_t done = ::write(m_fd, data, bytes);
            if (done < 0 && errno == EINTR) continue;
            if (done < 0) {
                failed();
                return false;
            }
            data += done;
            bytes -= std::size_t(done);
        }
        return true;
    }
    sf_count_t failed() {
        if (m_failure.empty()) m_failure = std::strerror(errno);
        return -1;
    }

    int m_fd;
    std::vector<char> m_buffer;
    sf_count_t m_position = 0;  // where libsndfile's next write lands [bytes]
    std::string m_failure;
};

// LAME called directly: libsndfile fixes its algorithm at a quality that takes about half
// again as long, where keyed tones and silence need little of it.
class SoundFileWriter::Mp3Encoder {
public:
    Mp3Encoder(BufferedFile& file, std::int32_t sampleRate) : m_file(file), m_lame(lame_init()) {
        if (m_lame == nullptr) throw engine::UserError("LAME cannot start");
        lame_set_in_samplerate(m_lame, sampleRate);
        lame_set_out_samplerate(m_lame, sampleRate);
        lame_set_num_channels(m_lame, 1);
        lame_set_mode(m_lame, MONO);
        // Variable bitrate at its smallest, about 20 kbit/s at 8000 samples/s: the keyed text
        // decodes 37 dB above the coding noise, close to the 8-bit wave image's own 48 dB.
        lame_set_VBR(m_lame, vbr_default);
        lame_set_VBR_quality(m_lame, 9);
        lame_set_quality(m_lame, 7);
        // The tag frame tells players the exact length and the encoder's delay.
        lame_set_bWriteVbrTag(m_lame, 1);
        if (lame_init_params(m_lame) < 0) {
            lame_close(m_lame);
            throw engine::UserError("LAME cannot encode MP3 at " + std::to_string(sampleRate) +
                                    " samples/s");
        }
    }
    ~Mp3Encoder() { lame_close(m_lame); }
    Mp3Encoder(const Mp3Encoder&) = delete;
    Mp3Encoder& operator=(const Mp3Encoder&) = delete;

    /// False when the file refuses the bytes (its failure() says why).
    bool write(std::span<const std::int16_t> samples) {
        // LAME counts in int: feed it in pieces.
        constexpr std::size_t kPiece = 1 << 16;
        while (!samples.empty()) {
            const std::size_t n = std::min(samples.size(), kPiece);
            ensureRoom(n);
            const int bytes = lame_encode_buffer(m_lame, samples.data(), nullptr, int(n),
                                                 m_out.data(), int(m_out.size()));
            if (bytes < 0) throw engine::UserError("LAME failed (" + std::to_string(bytes) + ")");
            if (!m_file.append(m_out.data(), std::size_t(bytes))) return false;
            samples = samples.subspan(n);
        }
        return true;
    }

    bool finish() {
        ensureRoom(0);
        const int bytes = lame_encode_flush(m_lame, m_out.data(), int(m_out.size()));
        if (bytes < 0) throw engine::UserError("LAME failed (" + std::to_string(bytes) + ")");
        if (!m_file.append(m_out.data(), std::size_t(bytes))) return false;
        // The first frame was a placeholder for the tag. A buffer too small is told its size.
        std::size_t tagBytes = lame_get_lametag_frame(m_lame, m_out.data(), m_out.size());
        if (tagBytes > m_out.size()) {
            m_out.resize(tagBytes);
            tagBytes = lame_get_lametag_frame(m_lame, m_out.data(), m_out.size());
        }
        return tagBytes == 0 || m_file.overwrite(0, m_out.data(), tagBytes);
    }

private:
    void ensureRoom(std::size_t samples) {
        // LAME's own bound for the worst case of one call.
        const std::size_t need = samples + samples / 4 + 7200;
        if (m_out.size() < need) m_out.resize(need);
    }

    BufferedFile& m_file;
    lame_global_flags* m_lame;
    std::vector<unsigned char> m_out;
};

std::optional<AudioFormat> formatNamed(std::string_view name) {
    const std::string key = lower(name);
    if (key == "wav") return AudioFormat::Wav;
    if (key == "flac") return AudioFormat::Flac;
    if (key == "ogg" || key == "oga") return AudioFormat::Ogg;
    if (key == "mp3") return AudioFormat::Mp3;
    return std::nullopt;
}

std::optional<AudioFormat> formatOfPath(std::string_view path) {
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return std::nullopt;
    }
    return formatNamed(path.substr(dot + 1));
}

std::string formatTitle(AudioFormat format) {
    switch (format) {
        case AudioFormat::Wav:
            return "WAV";
        case AudioFormat::Flac:
            return "FLAC";
        case AudioFormat::Ogg:
            return "Ogg Vorbis";
        case AudioFormat::Mp3:
            return "MP3";
    }
    return {};
}

bool formatSupported(AudioFormat format, std::int32_t sampleRate) {
    if (format == AudioFormat::Mp3) {
        return std::find(std::begin(kMpegRates), std::end(kMpegRates), sampleRate) !=
               std::end(kMpegRates);
    }
    SF_INFO info = infoFor(format, sampleRate);
    return sf_format_check(&info) != 0;
}

std::string unsupportedReason(AudioFormat format, std::int32_t sampleRate) {
    const std::string rate = std::to_string(sampleRate) + " samples/s";
    if (format == AudioFormat::Mp3) {
        std::string rates;
        for (const std::int32_t r : kMpegRates) {
            const bool last = r == kMpegRates[std::size(kMpegRates) - 1];
            rates += (rates.empty() ? "" : last ? " and " : ", ") + std::to_string(r);
        }
        return "MP3 has no sampling frequency of " + rate + " (it has " + rates + ")";
    }
    return "This system's libsndfile cannot write " + formatTitle(format) + " at " + rate;
}

SoundFileWriter::SoundFileWriter(std::string target, AudioFormat format, std::int32_t sampleRate)
    : m_target(std::move(target)) {
    if (!formatSupported(format, sampleRate)) {
        throw engine::UserError(unsupportedReason(format, sampleRate));
    }
    // Beside the target, so that the rename stays on one file system.
    std::string pattern = directoryOf(m_target) + "/.dravelkine-render-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        throw engine::UserError("Cannot write " + m_target + ": " + std::strerror(errno));
    }
    m_temporary = name.data();
    // mkstemp makes the file private; the finished file gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    m_io = std::make_unique<BufferedFile>(fd);
    if (format == AudioFormat::Mp3) {
        try {
            m_mp3 = std::make_unique<Mp3Encoder>(*m_io, sampleRate);
        } catch (const engine::UserError&) {
            discard();
            throw;
        }
        return;
    }
    SF_INFO info = infoFor(format, sampleRate);
    SF_VIRTUAL_IO io = BufferedFile::callbacks();
    m_file = sf_open_virtual(&io, SFM_WRITE, &info, m_io.get());
    if (m_file == nullptr) fail(sf_strerror(nullptr));
    if (format == AudioFormat::Wav) sf_command(m_file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    if (format == AudioFormat::Ogg) {
        // The quality Debian's ebook2cw encodes with (its files' nominal 33.6 kbit/s at 8000
        // samples/s): libvorbis takes the same time from quality 0 to 0.7 on keyed text.
        double quality = 0.7;
        sf_command(m_file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    }
}

SoundFileWriter::~SoundFileWriter() {
    discard();
}

void SoundFileWriter::write(std::span<const std::int16_t> samples) {
    if (m_mp3) {
        if (!m_mp3->write(samples)) fail({});
        return;
    }
    const auto count = sf_count_t(samples.size());
    if (sf_write_short(m_file, samples.data(), count) != count) fail(sf_strerror(m_file));
}

void SoundFileWriter::commit() {
    if (m_mp3) {
        if (!m_mp3->finish()) fail({});
        m_mp3.reset();
    } else {
        const int status = sf_close(m_file);
        m_file = nullptr;
        if (status != 0) fail(sf_error_number(status));
    }
    if (!m_io->flush()) fail({});
    m_io.reset();
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        discard();
        throw engine::UserError("Cannot write " + m_target + ": " + reason);
    }
    m_temporary.clear();
}

void SoundFileWriter::fail(const std::string& libraryReason) {
    // The system's reason, where a write or seek failed under the library, says more.
    const std::string reason = m_io && !m_io->failure().empty() ? m_io->failure() : libraryReason;
    discard();
    throw engine::UserError("Cannot write " + m_target + ": " + reason);
}

void SoundFileWriter::discard() {
    if (m_file != nullptr) sf_close(m_file);
    m_file = nullptr;
    m_mp3.reset();
    m_io.reset();
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

}  // namespace audio
