#include "Address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "IntegerValue.h"

namespace net {

namespace {

std::optional<in_addr> lookUpIPv4(const char* name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, &freeaddrinfo);
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family == AF_INET)
            return reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
    }
    return std::nullopt;
}

}  // namespace

std::optional<in_addr> resolveHost(const std::string& text) {
    // The C readers below stop at a NUL byte and would read a prefix as the whole text.
    if (text.empty() || text.find('\0') != std::string::npos) return std::nullopt;
    if (text.front() >= '0' && text.front() <= '9') {
        in_addr address{};
        if (inet_aton(text.c_str(), &address) == 0) return std::nullopt;
        return address;
    }
    return lookUpIPv4(text.c_str());
}

std::uint16_t resolvePort(const std::string& text) {
    if (text.empty()) return 0;
    const bool cText = text.find('\0') == std::string::npos;
    if (const servent* service = cText ? getservbyname(text.c_str(), nullptr) : nullptr) {
        return ntohs(static_cast<std::uint16_t>(service->s_port));
    }
    return static_cast<std::uint16_t>(engine::integerValue(text));
}

std::optional<std::string> firstLocalIPv4() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return std::nullopt;
    const std::optional<in_addr> address = lookUpIPv4(name);
    if (!address) return std::nullopt;
    char dotted[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &*address, dotted, sizeof dotted) == nullptr) return std::nullopt;
    return std::string(dotted);
}

}  // namespace net
