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

    SF_INFO info = infoFor(format, sampleRate);
    m_file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (m_file == nullptr) {
        const std::string reason = sf_strerror(nullptr);
        ::close(fd);
        discard();
        throw engine::UserError("Cannot write " + m_target + ": " + reason);
    }
    if (format == AudioFormat::Wav) sf_command(m_file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    if (format == AudioFormat::Mp3) {
        // Pure tones and silence need few bits: LAME's smallest variable bitrate keeps them
        // clean, about 16 to 25 kbit/s at 8000 samples/s, and costs the least time.
        double level = 1.0;
        sf_command(m_file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
}

SoundFileWriter::~SoundFileWriter() {
    discard();
}

void SoundFileWriter::write(std::span<const std::int16_t> samples) {
    const auto count = sf_count_t(samples.size());
    if (sf_write_short(m_file, samples.data(), count) != count) {
        throw engine::UserError("Cannot write " + m_target + ": " + sf_strerror(m_file));
    }
}

void SoundFileWriter::commit() {
    const int status = sf_close(m_file);
    m_file = nullptr;
    if (status != 0) {
        const std::string reason = sf_error_number(status);
        discard();
        throw engine::UserError("Cannot write " + m_target + ": " + reason);
    }
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        discard();
        throw engine::UserError("Cannot write " + m_target + ": " + reason);
    }
    m_temporary.clear();
}

void SoundFileWriter::discard() {
    if (m_file != nullptr) sf_close(m_file);
    m_file = nullptr;
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

}  // namespace audio
