#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace net::classmode {

/// Where a class's broker listens, as the user typed it.
struct BrokerAddress {
    QString host;  ///< a name or an IP address (IPv6 without brackets)
    std::uint16_t port = 1883;
    bool operator==(const BrokerAddress&) const = default;
};

/// The port an address without one names [TCP port].
inline constexpr std::uint16_t kDefaultBrokerPort = 1883;

/// Reads "host", "host:port" or "[IPv6]:port". nullopt, with a reason for the user in
/// refusal, when it is empty, holds blanks or characters no host name has, or the port is not
/// 1 to 65535. Pure; any thread.
std::optional<BrokerAddress> parseBrokerAddress(const QString& text, QString* refusal = nullptr);

}  // namespace net::classmode
