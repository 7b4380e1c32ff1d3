#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "net/LineBuffer.h"

namespace net {

/// Owns one socket descriptor and closes it on destruction. Move-only.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : m_fd(fd) {}
    Socket(Socket&& other) noexcept : m_fd(other.release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket();

    int fd() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    /// Gives up ownership; the caller closes the descriptor.
    int release();

private:
    int m_fd = -1;
};

/// One connected TCP stream as the protocol reads and writes it: the descriptor (not owned)
/// and the bytes read past the last line. Used by one thread at a time.
class Connection {
public:
    explicit Connection(int fd) : m_fd(fd) {}
    int fd() const { return m_fd; }
    LineBuffer& pending() { return m_pending; }

private:
    int m_fd;
    LineBuffer m_pending;
};

/// Writes text and CR LF in one blocking write loop. Failures are ignored, as is how much got
/// through; a peer that has gone never raises SIGPIPE.
void SendLine(Connection& connection, std::string_view text);

/// Reads one line: the bytes up to the next CR LF, without it. When the stream ends or fails
/// first, the bytes read so far (maybe none). Blocks without time limit. A line longer than
/// maxBytes (at least 1) comes in pieces of maxBytes, each marked by pending().lastCut(), so
/// what one call holds stays bounded; a piece is never empty.
std::string ReceiveLine(Connection& connection, std::size_t maxBytes = std::string::npos);

/// ReceiveLine when it would not block: a line (or piece) already at hand, or what is left
/// once the stream has ended or failed; nothing while a line is still on its way (its bytes
/// stay).
std::optional<std::string> TryReceiveLine(Connection& connection,
                                          std::size_t maxBytes = std::string::npos);

/// How long sendMessage waits for the receiver to accept the connection.
inline constexpr std::chrono::milliseconds ConnectTimeout{5000};

/// The whole send of one message: resolves host then port text (see Address.h), connects over
/// IPv4, SendLine(body), shuts the connection down both ways and closes it. Throws
/// engine::UserError only for a port text that is not a port; every network failure is silent,
/// and a connect not done within connectTimeout is one (nothing is sent). body is
/// Windows-1252 with CR LF line breaks.
void sendMessage(const std::string& host, const std::string& port, std::string_view body,
                 std::chrono::milliseconds connectTimeout = ConnectTimeout);

}  // namespace net
