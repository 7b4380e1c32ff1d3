/*
 * Checks the net helpers that turn address and port texts into values. resolveHost gives an IPv4
 * address or nothing; it reads digit-led texts only as numeric forms and sends other texts to the
 * system resolver. resolvePort takes an empty text, a service name or any integerValue form, and
 * rejects values outside 0–65535 with its own message. firstLocalIPv4 picks an address from an
 * interface list, fed here with built lists and once with the machine's own. Texts are read whole,
 * so an embedded NUL makes them invalid rather than cutting them short.
 */
#include "net/Address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netdb.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/IntegerValue.h"
#include "engine/UserError.h"

namespace {

// inet_ntoa writes into a shared static buffer, so its result is copied into a std::string at
// once. A failed resolve passes through as nullopt.
std::optional<std::string> dotted(const std::optional<in_addr>& address) {
    if (!address) return std::nullopt;
    return std::string(inet_ntoa(*address));
}

TEST(ResolveHost, ReadsDigitLedTextsOnlyAsNumbers_AndNamesThroughTheResolver) {
    const struct {
        const char* text;
        std::optional<std::string> address;
    } cases[] = {
        {"", std::nullopt},
        {"127.0.0.1", "127.0.0.1"},
        {"192.168.1.20", "192.168.1.20"},
        {"127.1", "127.0.0.1"},  // inet_addr's short forms
        {"0x7f.0.0.1", "127.0.0.1"},
        {"2130706433", "127.0.0.1"},
        {"010.0.0.1", "8.0.0.1"},  // a leading 0 means octal
        {"255.255.255.255", "255.255.255.255"},
        {"1.2.3.4.5", std::nullopt},
        {"256.1.1.1", std::nullopt},
        {"1localhost", std::nullopt},  // digit-led: never goes to the resolver
        {"localhost", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dotted(net::resolveHost(c.text)), c.address);
    }
}

TEST(AddressTexts, AreReadWhole_EvenWithANulByteInside) {
    using namespace std::string_literals;
    for (const std::string& text : {"1\0\x17"s, "127.0.0.1\0junk"s, "localhost\0x"s}) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(dotted(net::resolveHost(text)), std::nullopt);
    }
    EXPECT_THROW(net::resolvePort("ssh\0junk"s), engine::UserError);
    EXPECT_THROW(net::resolvePort("1001\0"s), engine::UserError);
}

// An empty text means port 0; leading spaces and hex prefixes follow integerValue.
TEST(ResolvePort, TakesEmptyServiceNamesAndIntegersFrom0To65535) {
    const struct {
        const char* text;
        std::uint16_t port;
    } cases[] = {
        {"", 0},         {"1001", 1001}, {" 1001", 1001},  {"$3E9", 1001},
        {"0x3e9", 1001}, {"0", 0},       {"65535", 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(net::resolvePort(c.text), c.port);
    }
}

// getservbyname with a null protocol matches any protocol, and the test skips when the services
// database lacks either name. "tftp" is looked up as UDP to confirm it is listed there.
TEST(ResolvePort, FindsServiceNames_OfAnyProtocol) {
    const servent* ssh = getservbyname("ssh", nullptr);
    const servent* tftp = getservbyname("tftp", "udp");
    if (ssh == nullptr || tftp == nullptr) GTEST_SKIP() << "no services database on this machine";
    EXPECT_EQ(net::resolvePort("ssh"), 22);
    EXPECT_EQ(net::resolvePort("tftp"), 69);  // listed for UDP only
}

// Texts that are not integers, including "4294967296", which exceeds int32, fail in the conversion
// and carry its message, not the port-range one.
TEST(ResolvePort, FailsWithTheConversionMessage_ForOtherTexts) {
    for (const char* text : {"1001x", "x", "10 01", "4294967296"}) {
        SCOPED_TRACE(text);
        try {
            net::resolvePort(text);
            ADD_FAILURE() << "no error";
        } catch (const engine::UserError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

// The expected message takes its number from integerValue, so "$FFFFFFF" is quoted as its decimal
// value. -1 is refused the same way as values above 65535.
TEST(ResolvePort, RefusesIntegersOutsideThePortRange_InsteadOfWrappingThem) {
    for (const char* text : {"65536", "70000", "-1", "$FFFFFFF"}) {
        SCOPED_TRACE(text);
        try {
            net::resolvePort(text);
            ADD_FAILURE() << "no error";
        } catch (const engine::UserError& e) {
            EXPECT_EQ(std::string(e.what()), "Port must be between 0 and 65535, not " +
                                                 std::to_string(engine::integerValue(text)));
        }
    }
}

// Builds one interface entry. The address stays empty when no dotted text is given, which stands
// for an interface with no IPv4 address.
net::LocalInterface interface(const char* name, unsigned flags, const char* dotted = nullptr) {
    net::LocalInterface result{name, flags, {}};
    if (dotted != nullptr) {
        in_addr address{};
        inet_pton(AF_INET, dotted, &address);
        result.ipv4 = address;
    }
    return result;
}

TEST(FirstLocalIPv4, TakesTheFirstUpInterfaceThatIsNotLoopback) {
    // The host name of such a machine resolves to 127.0.1.1; the interfaces are what count.
    const unsigned up = IFF_UP | IFF_RUNNING;
    const struct {
        const char* name;
        std::vector<net::LocalInterface> interfaces;
        std::optional<std::string> address;
    } cases[] = {
        {"loopback only", {interface("lo", up | IFF_LOOPBACK, "127.0.0.1")}, std::nullopt},
        {"none", {}, std::nullopt},
        {"a LAN behind loopback, IPv6 and a down interface",
         {interface("lo", up | IFF_LOOPBACK, "127.0.0.1"), interface("eth0", up),
          interface("eth1", IFF_BROADCAST, "10.0.0.7"), interface("eth0", up, "192.168.1.20"),
          interface("wlan0", up, "172.16.0.3")},
         "192.168.1.20"},
    };
    // In the third list, loopback, the first eth0 with no address and eth1 without IFF_UP are
    // passed over. The second eth0 wins because it comes first, ahead of wlan0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(net::firstLocalIPv4(c.interfaces), c.address);
    }
}

// Runs against the real interface list and only requires a loopback interface holding 127.0.0.1.
// ipv4 is in network order, hence the ntohl before comparing with INADDR_LOOPBACK.
TEST(FirstLocalIPv4, ListsThisMachinesInterfaces_WithLoopbackAmongThem) {
    const std::vector<net::LocalInterface> interfaces = net::localInterfaces();
    EXPECT_TRUE(std::any_of(interfaces.begin(), interfaces.end(), [](const auto& i) {
        return (i.flags & IFF_LOOPBACK) && i.ipv4 && ntohl(i.ipv4->s_addr) == INADDR_LOOPBACK;
    }));
}

}  // namespace
