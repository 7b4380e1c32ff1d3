#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/Connection.h"

namespace loopback {

/// A TCP port on 127.0.0.1 that was free a moment ago.
std::uint16_t freePort();

/// Two ends of one TCP connection over 127.0.0.1: {client, accepted}.
std::pair<net::Socket, net::Socket> connectedPair();

/// Processes UI events until done() holds or timeout passes; returns done().
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

/// Processes UI events for a while, for checks that something does not happen.
void settle(std::chrono::milliseconds duration = std::chrono::milliseconds(150));

/// A client of 127.0.0.1:port, connected on construction.
class Peer {
public:
    explicit Peer(std::uint16_t port);
    bool connected() const { return m_connected; }
    void send(const std::string& bytes);
    /// Closes the socket (the receiver sees the end of the stream).
    void close() { m_socket = net::Socket(); }
    /// Ends the stream but keeps the socket, so endedByReceiver can tell when it was served.
    void finish();
    /// Waits up to timeout for the receiver to end the connection; true when it did.
    bool endedByReceiver(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    net::Socket m_socket;
    bool m_connected = false;
};

/// A plain listener on 127.0.0.1 that records what a sender writes.
class Listener {
public:
    Listener();
    std::uint16_t port() const { return m_port; }
    int fd() const { return m_socket.fd(); }
    /// Accepts one connection and reads it to its end; nothing when no connection came
    /// within timeout.
    std::optional<std::string> receive(
        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// Releases the port.
    void close() { m_socket = net::Socket(); }

private:
    net::Socket m_socket;
    std::uint16_t m_port = 0;
};

}  // namespace loopback
