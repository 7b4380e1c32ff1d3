#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/output/ToneDevice.h"

namespace audio {

/// The PC speaker as a Linux input device that accepts SND_TONE (the pcspkr driver).
class PcSpeaker : public ToneDevice {
public:
    /// The first event device under directory that reports SND_TONE and that this user may
    /// write; null when there is none.
    static std::unique_ptr<PcSpeaker> find(const std::string& directory = "/dev/input");

    ~PcSpeaker() override;
    PcSpeaker(const PcSpeaker&) = delete;
    PcSpeaker& operator=(const PcSpeaker&) = delete;

    /// Starts a tone of frequencyHz at once; 0 silences the speaker. Any thread, one at a time.
    void tone(std::int32_t frequencyHz) override;

    std::string path() const override { return m_path; }

private:
    PcSpeaker(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    int m_fd;
    std::string m_path;
};

}  // namespace audio
