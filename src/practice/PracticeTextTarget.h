#pragma once

#include <string>
#include <string_view>

namespace practice {

/// The practice text as the generators see it: Windows-1252 bytes, line breaks as CR LF.
/// The window implements it over its text area; calls come from the UI thread only.
class PracticeTextTarget {
public:
    virtual ~PracticeTextTarget() = default;

    /// Empties the text without raising the change notification.
    virtual void clear() = 0;

    /// The whole text.
    virtual std::string text() const = 0;

    /// Replaces the whole text. Does nothing when cp1252 equals the current text; otherwise
    /// raises the change notification once, before returning.
    virtual void setText(std::string_view cp1252) = 0;

    /// Adds one character at the end and raises the change notification once. This default
    /// reads, appends and sets back, which copies the whole text; an implementation that can
    /// append in place should override it and keep the single notification.
    virtual void append(char c) {
        std::string t = text();
        t += c;
        setText(t);
    }
};

}  // namespace practice
