#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace net {

/// The IPv4 address a host text names, in network byte order, or nothing. An empty text names
/// no destination. A text starting with a digit is only read as a numeric address in the forms
/// inet_aton accepts ("10.0.0.1", "127.1", "0x7f.1"); any other text goes to the resolver and
/// the first IPv4 address of its answer is taken. Blocks while the resolver works.
/// A text holding a NUL byte names nothing.
std::optional<in_addr> resolveHost(const std::string& text);

/// The port a port text names: 0 for an empty text, else a service of the services database
/// (any protocol), else the text's integer value. Throws engine::UserError with the integer
/// conversion message when the text is none of these, and with "Port must be between 0 and
/// 65535, not <value>" for an integer outside that range.
/// UI thread only (the services database is not reentrant).
/// A text holding a NUL byte is never looked up as a service.
std::uint16_t resolvePort(const std::string& text);

/// One network interface as getifaddrs lists it (an interface with several addresses appears
/// once per address).
struct LocalInterface {
    std::string name;             ///< "eth0", "lo"
    unsigned flags = 0;           ///< IFF_UP, IFF_LOOPBACK ...
    std::optional<in_addr> ipv4;  ///< nothing for an entry of another family
};

/// This machine's interfaces, in the system's order; empty when they cannot be listed.
std::vector<LocalInterface> localInterfaces();

/// The first IPv4 address of an interface that is up and not loopback, dotted
/// ("192.168.1.20"), or nothing when there is none. The host name is not used: on Debian it
/// resolves to a loopback address, which another machine cannot reach.
std::optional<std::string> firstLocalIPv4(const std::vector<LocalInterface>& interfaces);
std::optional<std::string> firstLocalIPv4();

}  // namespace net
