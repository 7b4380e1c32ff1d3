#pragma once

#include <cstdint>
#include <string>

namespace audio {

/// A device that sounds a plain tone from the moment it is told until told otherwise (the PC
/// speaker). Any thread, one at a time.
class ToneDevice {
public:
    virtual ~ToneDevice() = default;
    /// Starts a tone of frequencyHz at once; 0 silences the device.
    virtual void tone(std::int32_t frequencyHz) = 0;
    /// Where the device is, for the user (a device path).
    virtual std::string path() const = 0;
};

}  // namespace audio
