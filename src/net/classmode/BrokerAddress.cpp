/*
 * Turns the address text the user typed into a broker host and port, or refuses it with a sentence
 * for the user. After trimming, a leading '[' marks a bracketed IPv6 host with an optional
 * ':port', one colon splits host from port, and two or more colons mean a bare IPv6 address with
 * the default port. Other hosts must match the host-name pattern.
 */
#include "net/classmode/BrokerAddress.h"

#include <QRegularExpression>

namespace net::classmode {
namespace {

// Enough to refuse what cannot be one; the resolver judges the rest.
bool looksLikeIpv6(const QString& host) {
    static const QRegularExpression ipv6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    return host.count(QLatin1Char(':')) >= 2 && ipv6.match(host).hasMatch();
}

// Fills refusal only when the caller passed one, so the parse also works as a plain yes-or-no
// test.
std::optional<BrokerAddress> refuse(QString* refusal, const QString& reason) {
    if (refusal) *refusal = reason;
    return std::nullopt;
}

}  // namespace

std::optional<BrokerAddress> parseBrokerAddress(const QString& text, QString* refusal) {
    const QString address = text.trimmed();
    if (address.isEmpty()) {
        return refuse(refusal, QStringLiteral("Enter the broker's address, e.g. 192.0.2.7:1883."));
    }
    QString host = address;
    QString port;
    if (address.startsWith(QLatin1Char('['))) {
        const qsizetype close = address.indexOf(QLatin1Char(']'));
        if (close < 0) {
            return refuse(refusal,
                          QStringLiteral("The address \"%1\" lacks its ']'.").arg(address));
        }
        // For "[fe80::1]:8883" close is 8, so host is "fe80::1" and rest is ":8883".
        host = address.mid(1, close - 1);
        const QString rest = address.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':'))) {
            return refuse(
                refusal, QStringLiteral("The address \"%1\" has text after its ']'.").arg(address));
        }
        port = rest.mid(1);
        if (!looksLikeIpv6(host)) {
            return refuse(refusal,
                          QStringLiteral("\"%1\" between brackets is no IPv6 address.").arg(host));
        }
    } else if (address.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = address.indexOf(QLatin1Char(':'));
        host = address.left(colon);
        port = address.mid(colon + 1);
    } else if (address.count(QLatin1Char(':')) > 1) {
        // An IPv6 address alone, without a port.
        if (!looksLikeIpv6(address)) {
            return refuse(refusal, QStringLiteral("The address \"%1\" is not a host name or "
                                                  "address; put an IPv6 address in brackets.")
                                       .arg(address));
        }
        // Returns before the host-name pattern below, which would refuse the colons.
        return BrokerAddress{address, kDefaultBrokerPort};
    }
    static const QRegularExpression hostName(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    if (!address.startsWith(QLatin1Char('[')) && !hostName.match(host).hasMatch()) {
        return refuse(refusal,
                      QStringLiteral("\"%1\" is not a host name or IP address.").arg(host));
    }
    BrokerAddress result{host, kDefaultBrokerPort};
    if (!port.isNull()) {
        bool number = false;
        const uint value = port.toUInt(&number);
        // A leading '+' is refused besides what toUInt rejects; "0" and "65536" fail the range.
        if (!number || value < 1 || value > 65535 || port.startsWith(QLatin1Char('+'))) {
            return refuse(
                refusal,
                QStringLiteral("The port \"%1\" is not a number from 1 to 65535.").arg(port));
        }
        result.port = static_cast<std::uint16_t>(value);
    }
    return result;
}

}  // namespace net::classmode
