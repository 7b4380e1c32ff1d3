/*
 * Keeps a running count of the bytes that lowerCp1252 would change, so lowercase can return at
 * once on a text without capitals, and charAt reads the copy by 1-based position.
 */
#include "engine/PracticeSnapshot.h"

#include <algorithm>

#include "engine/PracticeText.h"

namespace engine {

namespace {

std::size_t countCapitals(std::string_view cp1252) {
    return static_cast<std::size_t>(
        std::count_if(cp1252.begin(), cp1252.end(), [](char c) { return lowerCp1252(c) != c; }));
}

}  // namespace

void PracticeSnapshot::assign(std::string cp1252) {
    m_text = std::move(cp1252);
    m_capitals = countCapitals(m_text);
}

void PracticeSnapshot::append(std::string_view cp1252) {
    m_text += cp1252;
    m_capitals += countCapitals(cp1252);
}

void PracticeSnapshot::lowercase() {
    if (m_capitals == 0) return;
    for (char& c : m_text) c = lowerCp1252(c);
    m_capitals = 0;
}

std::uint8_t PracticeSnapshot::charAt(std::int32_t position) const {
    // Position 0, any negative position and any position past length() give byte 0 instead of
    // failing.
    if (position < 1 || static_cast<std::size_t>(position) > m_text.size()) return 0;
    return static_cast<std::uint8_t>(m_text[static_cast<std::size_t>(position) - 1]);
}

}  // namespace engine
