#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/KeyingPorts.h"

namespace engine {

/// A Windows-1252 copy of the practice text that answers the keying routines in constant
/// time: it counts the capitals it holds, so lowercasing a text that has none costs nothing.
/// Rebuilt with assign when the text changes, extended in place by append. UI thread only.
class PracticeSnapshot : public PracticeTextView {
public:
    /// Replaces the copy (Windows-1252, CR LF line breaks).
    void assign(std::string cp1252);
    /// Adds cp1252 at the end.
    void append(std::string_view cp1252);
    void clear() { assign({}); }
    const std::string& text() const { return m_text; }
    /// True while the copy holds a character that lowercasing changes.
    bool hasCapitals() const { return m_capitals > 0; }

    void lowercase() override;
    std::int32_t length() const override { return static_cast<std::int32_t>(m_text.size()); }
    std::uint8_t charAt(std::int32_t position) const override;

private:
    std::string m_text;
    std::size_t m_capitals = 0;  ///< characters that lowercasing changes
};

}  // namespace engine
