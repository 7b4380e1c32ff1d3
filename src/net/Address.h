#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>

namespace net {

/// The IPv4 address a host text names, in network byte order, or nothing. An empty text names
/// no destination. A text starting with a digit is only read as a numeric address in the forms
/// inet_aton accepts ("10.0.0.1", "127.1", "0x7f.1"); any other text goes to the resolver and
/// the first IPv4 address of its answer is taken. Blocks while the resolver works.
/// A text holding a NUL byte names nothing.
std::optional<in_addr> resolveHost(const std::string& text);

/// The port a port text names: 0 for an empty text, else a service of the services database
/// (any protocol), else the text's integer value, of which only the low 16 bits are kept.
/// Throws engine::UserError with the integer conversion message when the text is none of these.
/// UI thread only (the services database is not reentrant).
/// A text holding a NUL byte is never looked up as a service.
std::uint16_t resolvePort(const std::string& text);

/// The first IPv4 address the resolver gives for this machine's host name, dotted
/// ("192.168.1.20"), or nothing when the name or its address cannot be found.
std::optional<std::string> firstLocalIPv4();

}  // namespace net
