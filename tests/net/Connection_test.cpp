/*
 * Tests the plain-socket send and receive helpers over loopback. sendMessage takes host and port
 * as strings and writes a body plus one CR LF; it stays quiet when no destination can be reached,
 * but throws a UserError when the port is not a number. It also gives up a connect after about
 * five seconds. ReceiveLine splits what a Connection reads at CR LF, and SendLine returns normally
 * after the peer has closed. Each test builds its own listener or connected pair, so tests share
 * no sockets.
 */
#include "net/Connection.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "engine/UserError.h"
#include "support/Loopback.h"

namespace {

using namespace std::chrono_literals;

TEST(SendMessage, WritesTheBodyAndCrLf_Unaltered) {
    const struct {
        const char* name;
        std::string body;
        std::string wire;
    } cases[] = {
        {"two lines (13 bytes on the wire)", "VVV\r\nTEST 1", "VVV\r\nTEST 1\r\n"},
        {"box left untouched", "\r\n", "\r\n\r\n"},
        {"empty box", "", "\r\n"},
        {"Windows-1252 bytes and blanks", " \xE9t\xE9 \t", " \xE9t\xE9 \t\r\n"},
    };
    // Each case gets a fresh listener, so bytes from one case can never show up in the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loopback::Listener listener;
        net::sendMessage("127.0.0.1", std::to_string(listener.port()), c.body);
        // The wire text must be the body byte for byte plus a single CR LF: a CR LF inside the
        // body is neither doubled nor escaped, and bytes above 0x7F pass through untouched.
        EXPECT_EQ(listener.receive(), c.wire);
    }
}

// The 3 MiB body is larger than a loopback socket buffer usually holds, so sendMessage has to keep
// writing across partial writes. The receiver reads on another thread, so the sender is never left
// blocked with nobody draining.
TEST(SendMessage, WritesALongBodyWhole_WhileTheReceiverReadsSlowly) {
    loopback::Listener listener;
    auto received = std::async(std::launch::async, [&] { return listener.receive(); });
    const std::string body(3 * 1024 * 1024, 'v');
    net::sendMessage("localhost", std::to_string(listener.port()), body);
    EXPECT_EQ(received.get(), body + "\r\n");
}

TEST(SendMessage, SendsNothing_WithoutAUsableDestination) {
    loopback::Listener listener;
    const std::string port = std::to_string(listener.port());
    // 0.0.0.0 would reach this machine on Linux, so an empty host must not become it.
    for (const char* host : {"", "127.0.0.1x", "1.2.3"}) {
        SCOPED_TRACE(host);
        EXPECT_NO_THROW(net::sendMessage(host, port, "VVV"));
        // Waits 100 ms for a connection that must not come.
        EXPECT_EQ(listener.receive(100ms), std::nullopt);
    }
    // freePort yields a port with no listener, so the connect is refused; that is also swallowed.
    const std::uint16_t nobody = loopback::freePort();
    EXPECT_NO_THROW(net::sendMessage("127.0.0.1", std::to_string(nobody), "VVV"));
    // An empty port is treated as unusable rather than as a conversion error, unlike the "1001x"
    // of the next test.
    EXPECT_NO_THROW(net::sendMessage("127.0.0.1", "", "VVV"));
}

// A non-numeric port fails during conversion, before any connect, so the listener sees nothing.
TEST(SendMessage, FailsWithTheConversionError_AndSendsNothing_ForABadPort) {
    loopback::Listener listener;
    EXPECT_THROW(
        {
            try {
                net::sendMessage("127.0.0.1", "1001x", "VVV");
            } catch (const engine::UserError& e) {
                EXPECT_STREQ(e.what(), "'1001x' is not a valid integer value");
                // Rethrows after checking the message, so EXPECT_THROW still sees the UserError
                // type.
                throw;
            }
        },
        engine::UserError);
    EXPECT_EQ(listener.receive(100ms), std::nullopt);
}

// Nothing ever accepts on this listener, and its backlog is 0. Once the accept queue on loopback
// is full, further SYNs are dropped and a connect stays pending, which is what makes sendMessage
// reach its timeout.
TEST(SendMessage, GivesUpTheConnectAfterFiveSeconds_WhenTheListenersQueueIsFull) {
    const net::Socket listening(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listening.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
              0);
    ASSERT_EQ(::listen(listening.fd(), 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(listening.fd(), reinterpret_cast<sockaddr*>(&address), &length);

    // Fill the queue (never accepted) until a connect stays pending: its SYN is dropped.
    std::vector<net::Socket> queued;
    // At most 16 attempts. A connect that returns 0 finished at once and the loop goes on;
    // otherwise poll for writability for up to 300 ms, and a poll result of 0 means the connect is
    // still pending, so the queue is full.
    for (bool full = false; !full && queued.size() < 16;) {
        queued.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (::connect(queued.back().fd(), reinterpret_cast<const sockaddr*>(&address),
                      sizeof address) == 0)
            continue;
        pollfd done{queued.back().fd(), POLLOUT, 0};
        full = ::poll(&done, 1, 300) == 0;
    }
    // Without a full queue the five-second limit could not be measured.
    ASSERT_LT(queued.size(), 16u) << "the queue never filled";

    const auto start = std::chrono::steady_clock::now();
    net::sendMessage("127.0.0.1", std::to_string(ntohs(address.sin_port)), "VVV");
    const auto waited = std::chrono::steady_clock::now() - start;
    // Accepts 4.9 s to 6 s around the five-second limit, to allow for timer slack.
    EXPECT_GE(waited, 4900ms);
    EXPECT_LT(waited, 6s);

    // Whatever got queued carries no byte.
    queued.clear();
    for (;;) {
        // The listener is non-blocking, so accept4 fails once the queue is empty and the loop
        // ends.
        const net::Socket accepted(::accept4(listening.fd(), nullptr, nullptr, SOCK_NONBLOCK));
        if (!accepted.valid()) break;
        char byte;
        // recv returns 0 for a closed peer or -1 on this non-blocking socket when no data is
        // there; either way, no byte arrived.
        EXPECT_LE(::recv(accepted.fd(), &byte, 1, 0), 0);
    }
}

// After SHUT_WR the reader sees the end of the stream. The empty line comes back as "", the
// unterminated "after" comes back whole, and every call after that returns "".
TEST(ReceiveLine, ReadsLineByLine_ThenWhatIsLeftAtTheEnd) {
    auto [client, accepted] = loopback::connectedPair();
    net::Connection sender(client.fd());
    net::SendLine(sender, "VVV\r\nTEST 1\r\n\r\nafter");
    ::shutdown(client.fd(), SHUT_WR);

    net::Connection receiver(accepted.fd());
    for (const char* expected : {"VVV", "TEST 1", "", "after", "", ""}) {
        EXPECT_EQ(net::ReceiveLine(receiver), expected);
    }
}

// The line is sent in three pieces. The future must still be pending after "TE" and after "ST\r",
// because a lone CR does not end a line. Only the final LF completes it.
TEST(ReceiveLine, WaitsForTheRestOfALine_SentInPieces) {
    auto [client, accepted] = loopback::connectedPair();
    auto line = std::async(std::launch::async, [fd = accepted.fd()] {
        net::Connection receiver(fd);
        return net::ReceiveLine(receiver);
    });
    for (const char* piece : {"TE", "ST\r", "\n"}) {
        ASSERT_EQ(::send(client.fd(), piece, std::strlen(piece), 0),
                  static_cast<ssize_t>(std::strlen(piece)));
        // True for the first two pieces only.
        if (piece[0] != '\n') {
            EXPECT_EQ(line.wait_for(20ms), std::future_status::timeout);
        }
    }
    EXPECT_EQ(line.get(), "TEST");
}

TEST(SendLine, ReturnsQuietly_WhenThePeerHasGone) {
    auto [client, accepted] = loopback::connectedPair();
    // Assigning an empty Socket closes the accepted end, so the client's writes meet a closed
    // peer.
    accepted = net::Socket();
    net::Connection sender(client.fd());
    const std::string big(1024 * 1024, 'x');
    // The second write meets the reset; without MSG_NOSIGNAL SIGPIPE would end the test.
    net::SendLine(sender, big);
    net::SendLine(sender, big);
    SUCCEED() << "still running";
}

}  // namespace
