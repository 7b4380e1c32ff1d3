#pragma once

#include <string>

namespace net {

/// What the network side needs of the main window's practice text. UI thread only.
class PracticeTextLink {
public:
    virtual ~PracticeTextLink() = default;
    /// Empties the practice text without a change notification.
    virtual void clearPracticeText() = 0;
    /// Appends line (Windows-1252, no line break) and CR LF: one change notification.
    virtual void appendPracticeLine(const std::string& line) = 0;
    /// Sets the text to its first n - 2 characters (empty when n < 2); notifies if it changed.
    virtual void dropFinalLineBreak() = 0;
};

/// What the main window's practice-text change handler reads of the network window.
class ReceivedTextOptions {
public:
    virtual ~ReceivedTextOptions() = default;
    /// "Hide message text :" is ticked.
    virtual bool hideMessageText() const = 0;
    /// "AutoPlay:" is ticked and the receiver switch shows "On".
    virtual bool autoPlayOn() const = 0;
};

}  // namespace net
