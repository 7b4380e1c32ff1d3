// Host and port texts of the network window, as far as they are read without the resolver:
// host texts led by a digit (read as numbers only) and every port text (the services file,
// then the integer rule). Host names go to the resolver and are left out.

#include <arpa/inet.h>
#include <netdb.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/IntegerValue.h"
#include "engine/UserError.h"
#include "net/Address.h"

namespace {

// "a.b.c.d", each part 0-255 in plain decimal without a leading zero: the one form whose
// meaning nobody disputes.
std::optional<std::uint32_t> dottedQuad(const std::string& text) {
    std::uint32_t address = 0;
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
        }
        const std::size_t start = pos;
        std::uint32_t value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
            value = value * 10 + static_cast<std::uint32_t>(text[pos] - '0');
            ++pos;
        }
        const std::size_t length = pos - start;
        if (length == 0 || value > 255 || (length > 1 && text[start] == '0')) return std::nullopt;
        address = address << 8 | value;
    }
    if (pos != text.size()) return std::nullopt;
    return address;
}

bool onlyDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

void checkHost(const std::string& text) {
    const bool digitLed = !text.empty() && text.front() >= '0' && text.front() <= '9';
    if (!text.empty() && !digitLed) return;
    const std::optional<in_addr> address = net::resolveHost(text);
    if (text.empty() && address) std::abort();
    if (const auto quad = dottedQuad(text)) {
        if (!address || ntohl(address->s_addr) != *quad) std::abort();
    }
    // Numbers are written with digits, dots and the letters of hexadecimal; other characters
    // (before any blank, after which the reader stops) make the text no address.
    const std::size_t blank = text.find_first_of(" \t\n\v\f\r");
    const std::string head = text.substr(0, blank);
    if (head.find_first_not_of("0123456789abcdefABCDEFxX.") != std::string::npos && address)
        std::abort();
}

void checkPort(const std::string& text) {
    std::optional<std::uint16_t> port;
    std::string error;
    try {
        port = net::resolvePort(text);
    } catch (const engine::UserError& e) {
        error = e.what();
    }
    if (text.empty() && port != 0) std::abort();
    // Any other form the fields' integer rule reads (blanks, a sign, hexadecimal) is a port
    // only within 0 to 65535, unless a service has that name.
    const bool service =
        text.find('\0') == std::string::npos && getservbyname(text.c_str(), nullptr) != nullptr;
    if (!text.empty() && !service) {
        std::optional<std::int32_t> number;
        try {
            number = engine::integerValue(text);
        } catch (const engine::UserError&) {
        }
        if (!number) {
            if (port) std::abort();
        } else if (*number >= 0 && *number <= 65535) {
            if (port != *number) std::abort();
        } else if (port ||
                   error != "Port must be between 0 and 65535, not " + std::to_string(*number)) {
            std::abort();
        }
    }
    // Digits alone name no service, so they are read as a number: a port number when it is
    // one, otherwise an error that names the number when the field can hold it.
    if (!onlyDigits(text)) return;
    const std::size_t significant = text.find_first_not_of('0');
    const std::string digits = significant == std::string::npos ? "0" : text.substr(significant);
    const std::uint64_t value = digits.size() > 10 ? UINT64_MAX : std::stoull(digits);
    if (value <= 65535) {
        if (port != value) std::abort();
    } else if (port) {
        std::abort();
    } else if (value <= INT32_MAX &&
               error != "Port must be between 0 and 65535, not " + std::to_string(value)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkHost(text);
    checkPort(text);
    return 0;
}
