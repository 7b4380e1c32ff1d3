/*
 * Finds a Linux input event device that reports SND_TONE and drives it by writing EV_SND tone
 * events to its open descriptor, which is kept until destruction silences the device and closes
 * it.
 */
#include "audio/output/PcSpeaker.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace audio {

namespace {

// Reads one bit of a bitmap of the kind EVIOCGBIT fills, eight bits to a byte, lowest bit first.
bool hasBit(const unsigned char* bits, int bit) {
    return (bits[bit / 8] >> (bit % 8)) & 1;
}

bool reportsTone(int fd) {
    // Sized in whole bytes to hold bits 0 through EV_MAX.
    unsigned char types[(EV_MAX + 8) / 8] = {};
    unsigned char sounds[(SND_MAX + 8) / 8] = {};
    // Checks that the device reports sound events and then tones among them; a failing ioctl
    // counts as no.
    return ioctl(fd, EVIOCGBIT(0, sizeof types), types) >= 0 && hasBit(types, EV_SND) &&
           ioctl(fd, EVIOCGBIT(EV_SND, sizeof sounds), sounds) >= 0 && hasBit(sounds, SND_TONE);
}

}  // namespace

std::unique_ptr<PcSpeaker> PcSpeaker::find(const std::string& directory) {
    std::error_code error;
    std::vector<std::string> candidates;
    // An unreadable directory sets error and yields no entries, so find returns null.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with("event")) candidates.push_back(entry.path().string());
    }
    // Paths are sorted so the choice does not depend on directory order; as strings, event10 sorts
    // before event2.
    std::sort(candidates.begin(), candidates.end());
    for (const auto& path : candidates) {
        // Each device is opened write-only and nonblocking, and one this user cannot open is
        // skipped.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        if (reportsTone(fd)) return std::unique_ptr<PcSpeaker>(new PcSpeaker(fd, path));
        ::close(fd);
    }
    return nullptr;
}

PcSpeaker::~PcSpeaker() {
    // Frequency 0 silences the speaker so destruction never leaves a tone sounding.
    tone(0);
    ::close(m_fd);
}

void PcSpeaker::tone(std::int32_t frequencyHz) {
    input_event event{};
    event.type = EV_SND;
    event.code = SND_TONE;
    // Negative frequencies become 0, which is silence.
    event.value = std::max(frequencyHz, 0);
    // A lost tone event leaves the element silent, as a failing Beep would.
    [[maybe_unused]] const auto written = ::write(m_fd, &event, sizeof event);
}

}  // namespace audio
