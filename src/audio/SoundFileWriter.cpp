#include "SoundFileWriter.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "UserError.h"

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
            return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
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
            const auto bytes = std::size_t(count);
            if (file.m_buffer.size() + bytes > kBufferBytes && !file.flush()) return 0;
            if (bytes >= kBufferBytes) {
                if (!file.writeAll(static_cast<const char*>(data), bytes)) return 0;
            } else {
                const auto* from = static_cast<const char*>(data);
                file.m_buffer.insert(file.m_buffer.end(), from, from + bytes);
            }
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

namespace {}  // namespace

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
    SF_INFO info = infoFor(format, sampleRate);
    return sf_format_check(&info) != 0;
}

SoundFileWriter::SoundFileWriter(std::string target, AudioFormat format, std::int32_t sampleRate)
    : m_target(std::move(target)) {
    if (!formatSupported(format, sampleRate)) {
        throw engine::UserError("This system's libsndfile cannot write " + formatTitle(format) +
                                " at " + std::to_string(sampleRate) + " samples/s");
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
    if (format == AudioFormat::Mp3) {
        // Pure tones and silence need few bits: LAME's smallest variable bitrate keeps them
        // clean, about 16 to 25 kbit/s at 8000 samples/s, and costs the least time (a constant
        // 16 kbit/s, as ebook2cw writes, takes nearly twice as long through libsndfile).
        double level = 1.0;
        sf_command(m_file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
}

SoundFileWriter::~SoundFileWriter() {
    discard();
}

void SoundFileWriter::write(std::span<const std::int16_t> samples) {
    const auto count = sf_count_t(samples.size());
    if (sf_write_short(m_file, samples.data(), count) != count) fail(sf_strerror(m_file));
}

void SoundFileWriter::commit() {
    const int status = sf_close(m_file);
    m_file = nullptr;
    if (status != 0) fail(sf_error_number(status));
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
    m_io.reset();
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

}  // namespace audio
