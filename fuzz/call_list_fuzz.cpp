// The contest call-list reader on any bytes: it never crashes, and every call it keeps is
// plausible and given once.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "practice/DrillItems.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto calls = practice::parseCallList(text);
    for (const auto& call : calls) {
        if (!practice::isPlausibleCall(call)) std::abort();
    }
    if (std::set<std::string>(calls.begin(), calls.end()).size() != calls.size()) std::abort();
    // Every call kept comes from the input, uppercased: none is made up.
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    for (const auto& call : calls) {
        if (upper.find(call) == std::string::npos) std::abort();
    }
    return 0;
}
