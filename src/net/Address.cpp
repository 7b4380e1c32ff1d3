/*
 * Turns host and port texts into parts of a socket address and finds a local IPv4 address to
 * offer. resolveHost reads a text starting with a digit numerically and passes any other to the
 * resolver through lookUpIPv4. resolvePort tries the services database before the text's integer
 * value. localInterfaces copies getifaddrs entries into owned records, which firstLocalIPv4
 * filters.
 */
#include "net/Address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "engine/IntegerValue.h"
#include "engine/UserError.h"

namespace net {

namespace {

std::optional<in_addr> lookUpIPv4(const char* name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
    // The list is freed on every return below; the address is copied out of it before that
    // happens.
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
    // A text starting with a digit never reaches the resolver, so one that inet_aton rejects gives
    // nothing.
    if (text.front() >= '0' && text.front() <= '9') {
        in_addr address{};
        if (inet_aton(text.c_str(), &address) == 0) return std::nullopt;
        return address;
    }
    return lookUpIPv4(text.c_str());
}

std::uint16_t resolvePort(const std::string& text) {
    if (text.empty()) return 0;
    // A text holding a NUL byte skips the services lookup and goes straight to integerValue.
    const bool cText = text.find('\0') == std::string::npos;
    if (const servent* service = cText ? getservbyname(text.c_str(), nullptr) : nullptr) {
        // s_port holds the port in network byte order, so it is converted back to host order.
        return ntohs(static_cast<std::uint16_t>(service->s_port));
    }
    const std::int32_t value = engine::integerValue(text);
    if (value < 0 || value > 65535) {
        throw engine::UserError("Port must be between 0 and 65535, not " + std::to_string(value));
    }
    return static_cast<std::uint16_t>(value);
}

std::vector<LocalInterface> localInterfaces() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);
    std::vector<LocalInterface> interfaces;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // A null interface name becomes an empty string.
        LocalInterface interface {
            entry->ifa_name ? entry->ifa_name : "", entry->ifa_flags, {}
        };
        // An entry with no address, or one of another family, keeps ipv4 empty.
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET) {
            interface.ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        }
        interfaces.push_back(std::move(interface));
    }
    return interfaces;
}

std::optional<std::string> firstLocalIPv4(const std::vector<LocalInterface>& interfaces) {
    for (const LocalInterface& interface : interfaces) {
        if (!interface.ipv4 || !(interface.flags & IFF_UP) || (interface.flags & IFF_LOOPBACK))
            continue;
        char dotted[INET_ADDRSTRLEN] = {};
        // The optional is known to hold an address here; an entry inet_ntop cannot format is
        // skipped.
        if (inet_ntop(AF_INET, &*interface.ipv4, dotted, sizeof dotted) == nullptr) continue;
        return std::string(dotted);
    }
    return std::nullopt;
}

std::optional<std::string> firstLocalIPv4() {
    return firstLocalIPv4(localInterfaces());
}

}  // namespace net
