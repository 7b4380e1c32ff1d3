#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "practice/Random.h"

namespace practice {

/// Where Debian's hamradio-files puts the list of active contest calls (one call a line,
/// '#' comment lines at the top).
inline constexpr std::string_view kContestCallListPath = "/usr/share/hamradio-files/MASTER.SCP";

/// Whether call looks like an amateur callsign: 3 to 12 characters of A-Z, 0-9 and '/',
/// uppercase, with at least one letter and one digit, and '/' only between two parts.
bool isPlausibleCall(std::string_view call);

/// Whether word fits the word drill: 1 to 12 characters of A-Z and 0-9, uppercase.
bool isPlausibleWord(std::string_view word);

/// The calls of a call list's text: every line that is not blank and does not start with '#',
/// without surrounding blanks or a CR, uppercased (ASCII), kept when isPlausibleCall holds.
/// A line with any other byte (non-ASCII, control characters) is dropped whole rather than
/// mended. In the order of the text, each call once.
std::vector<std::string> parseCallList(std::string_view text);

/// The words of a word list's text, by the rules of parseCallList with isPlausibleWord.
std::vector<std::string> parseWordList(std::string_view text);

/// The file at path read whole and given to parseCallList; empty when the file is missing,
/// unreadable or holds no call, so that the caller can fall back on generateCalls.
std::vector<std::string> readCallList(const std::string& path);

/// The file at path read whole and given to parseWordList; empty when missing or unreadable.
std::vector<std::string> readWordList(const std::string& path);

/// A plausible call built like an ITU call: a prefix of a real allocation, one digit, a suffix
/// of 1 to 3 letters, and now and then "/P" or "/QRP". Always passes isPlausibleCall.
std::string generateCall(Random& random);

/// count different calls from generateCall, for a run without the call list.
std::vector<std::string> generateCalls(std::int32_t count, Random& random);

}  // namespace practice
