/*
 * Builds the item lists for the call and word drills, either from text files or by generating
 * random calls. A file is read whole into memory, uppercased, split into lines and filtered by a
 * plausibility test, and each item is kept once, in the order of the file. Without a list,
 * generateCall assembles a call from the fixed prefix table, one digit, a short letter suffix and
 * an occasional portable mark, and generateCalls repeats it until it holds the requested number of
 * distinct calls.
 */
#include "practice/DrillItems.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <unordered_set>

namespace practice {
namespace {

bool isUpperLetter(char c) {
    return c >= 'A' && c <= 'Z';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view withoutBlanks(std::string_view line) {
    // Strips the CR of CR LF line ends together with spaces and tabs at either end.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    return line;
}

template <typename Plausible>
std::vector<std::string> parseList(std::string_view text, Plausible plausible) {
    // Uppercased once as a whole, so that lines stay views and only new items are copied.
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    std::vector<std::string> items;
    // seen holds views into upper, which outlives the loop, so duplicates are found without
    // copying; only a line's first occurrence is copied into items.
    std::unordered_set<std::string_view> seen;
    seen.reserve(upper.size() / 6);
    std::string_view rest(upper);
    while (!rest.empty()) {
        // find gives npos on a last line without a newline; min turns that into the length of
        // rest, and the prefix removal below then empties rest and ends the loop.
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = withoutBlanks(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // Blank lines and '#' comments are dropped before the plausibility test, which sees
        // uppercased text, so lowercase lines in a file are accepted.
        if (line.empty() || line.front() == '#' || !plausible(line)) continue;
        if (seen.insert(line).second) items.emplace_back(line);
    }
    return items;
}

// Empty for anything but a readable regular file: a folder opens as a stream but throws on
// the first read.
std::string readWhole(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return {};
    const auto size = std::filesystem::file_size(path, error);
    std::ifstream file(path, std::ios::binary);
    if (error || !file) return {};
    // Sized from file_size, then trimmed to what was actually read, so a file that shrinks between
    // the two steps yields only the bytes read.
    std::string text(static_cast<std::size_t>(size), '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

// A spread of real allocations (ITU prefix blocks as used on the air), with and without a
// digit of their own, so that generated calls look like the ones heard in contests.
constexpr std::array<std::string_view, 48> kPrefixes = {
    "K",  "W",  "N",  "AA", "AB", "KA", "KB", "KC", "VE", "VA", "XE", "G",  "M",  "2E", "GM", "GW",
    "EI", "F",  "DL", "DJ", "DK", "PA", "ON", "HB", "OE", "I",  "IK", "EA", "CT", "OZ", "SM", "LA",
    "OH", "SP", "OK", "OM", "HA", "YO", "S5", "9A", "UA", "R",  "UR", "JA", "VK", "ZL", "PY", "LU"};

}  // namespace

bool isPlausibleCall(std::string_view call) {
    if (call.size() < 3 || call.size() > 12) return false;
    // Slashes may only separate parts: never first or last and, below, never two in a row;
    // "DL1ABC/P" passes, while "DL1//P" fails at its second slash.
    if (call.front() == '/' || call.back() == '/') return false;
    bool letter = false;
    bool digit = false;
    char previous = '\0';
    for (const char c : call) {
        if (isUpperLetter(c)) {
            letter = true;
        } else if (isDigit(c)) {
            digit = true;
        } else if (c != '/' || previous == '/') {
            return false;
        }
        previous = c;
    }
    // Both a letter and a digit are required, so "ABC" and "123" fail.
    return letter && digit;
}

bool isPlausibleWord(std::string_view word) {
    return !word.empty() && word.size() <= 12 && std::all_of(word.begin(), word.end(), [](char c) {
        return isUpperLetter(c) || isDigit(c);
    });
}

std::vector<std::string> parseCallList(std::string_view text) {
    return parseList(text, isPlausibleCall);
}

std::vector<std::string> parseWordList(std::string_view text) {
    return parseList(text, isPlausibleWord);
}

std::vector<std::string> readCallList(const std::string& path) {
    return parseCallList(readWhole(path));
}

std::vector<std::string> readWordList(const std::string& path) {
    return parseWordList(readWhole(path));
}

std::string generateCall(Random& random) {
    std::string call(kPrefixes[static_cast<std::size_t>(
        random.draw(static_cast<std::int32_t>(kPrefixes.size())))]);
    call += static_cast<char>('0' + random.draw(10));
    // Most calls heard have a suffix of three letters, fewer of two, few of one.
    const std::int32_t lengthDraw = random.draw(10);
    // Of the ten values, 0 gives one letter, 1 to 3 give two and 4 to 9 give three: shares of 10,
    // 30 and 60 percent.
    const std::int32_t suffixLength = lengthDraw == 0 ? 1 : lengthDraw < 4 ? 2 : 3;
    for (std::int32_t i = 0; i < suffixLength; ++i)
        call += static_cast<char>('A' + random.draw(26));
    const std::int32_t portable = random.draw(100);
    // Draws 0 to 4 append "/P" (5 in 100) and 5 to 6 append "/QRP" (2 in 100); the other 93 leave
    // the call bare.
    if (portable < 5) {
        call += "/P";
    } else if (portable < 7) {
        call += "/QRP";
    }
    return call;
}

std::vector<std::string> generateCalls(std::int32_t count, Random& random) {
    std::vector<std::string> calls;
    std::set<std::string> seen;
    // A duplicate is drawn again rather than kept, so the loop runs until count distinct calls
    // exist; a count of 0 or less returns an empty list.
    while (static_cast<std::int32_t>(calls.size()) < count) {
        std::string call = generateCall(random);
        if (seen.insert(call).second) calls.push_back(std::move(call));
    }
    return calls;
}

}  // namespace practice
