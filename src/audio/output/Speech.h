#pragma once

#include <string_view>

namespace audio {

/// Has a short text spoken by the speech engine; returns when it has been spoken.
/// Throws engine::UserError when the engine cannot be started or fails. UI thread only.
class Speech {
public:
    virtual ~Speech() = default;
    /// text is Windows-1252 (one character of the practice text in practice).
    virtual void speak(std::string_view text) = 0;
};

}  // namespace audio
