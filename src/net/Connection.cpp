/*
 * Wraps a socket descriptor in an owning Socket and builds a line protocol on it. SendLine appends
 * CR LF and loops over partial sends. ReceiveLine and TryReceiveLine feed chunks into the
 * connection's LineBuffer until it yields a line; bytes read past that line wait there for the
 * next call. Connection only borrows the descriptor, so the Socket in sendMessage must outlive it.
 * sendMessage chains the socket, resolveHost, resolvePort, a timed connect and one SendLine.
 */
#include "net/Connection.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "net/Address.h"

namespace net {

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        // The old descriptor moves into a temporary Socket, whose destructor closes it at the end
        // of this block.
        Socket old(std::exchange(m_fd, other.release()));
    }
    return *this;
}

Socket::~Socket() {
    if (m_fd >= 0) ::close(m_fd);
}

int Socket::release() {
    return std::exchange(m_fd, -1);
}

void SendLine(Connection& connection, std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() + 2);
    bytes.append(text).append("\r\n");
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(connection.fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // An interrupted send is retried; a send that fails or writes nothing ends the loop
        // silently.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

std::string ReceiveLine(Connection& connection, std::size_t maxBytes) {
    LineBuffer& pending = connection.pending();
    char chunk[4096];
    for (;;) {
        // Lines already buffered are handed out before any recv, so one chunk holding several
        // lines serves several calls.
        if (std::optional<std::string> line = pending.takeLine(maxBytes)) return std::move(*line);
        const ssize_t n = ::recv(connection.fd(), chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        // End of stream (0) or a failure hands back whatever partial line is buffered, possibly
        // empty.
        if (n <= 0) return pending.takeRest();
        pending.append(std::string_view(chunk, static_cast<std::size_t>(n)));
    }
}

std::optional<std::string> TryReceiveLine(Connection& connection, std::size_t maxBytes) {
    LineBuffer& pending = connection.pending();
    char chunk[4096];
    for (;;) {
        if (std::optional<std::string> line = pending.takeLine(maxBytes)) return line;
        // MSG_DONTWAIT makes only this recv non-blocking; the descriptor keeps its blocking mode.
        const ssize_t n = ::recv(connection.fd(), chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return std::nullopt;
        if (n <= 0) return pending.takeRest();
        pending.append(std::string_view(chunk, static_cast<std::size_t>(n)));
    }
}

namespace {

/// Connects within timeout; false when refused, unreachable or still pending at the end.
bool connectWithin(int fd, const sockaddr_in& peer, std::chrono::milliseconds timeout) {
    const int flags = ::fcntl(fd, F_GETFL);
    // Non-blocking mode makes connect return EINPROGRESS, so the wait can be bounded; the flags
    // are restored at the end.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        if (errno != EINPROGRESS) return false;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Rounded up so a fraction of a millisecond left does not become a zero-timeout poll,
            // and clamped at zero once the deadline has passed.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd writable{fd, POLLOUT, 0};
            const int ready =
                ::poll(&writable, 1, static_cast<int>(std::max<long>(left.count(), 0)));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
            break;
        }
        int error = 0;
        socklen_t size = sizeof error;
        // Once the socket is writable, SO_ERROR holds the outcome of the pending connect.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return false;
    }
    return ::fcntl(fd, F_SETFL, flags) == 0;
}

}  // namespace

void sendMessage(const std::string& host, const std::string& port, std::string_view body,
                 std::chrono::milliseconds connectTimeout) {
    const Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const std::optional<in_addr> address = resolveHost(host);
    // The port is resolved even when the socket or the host failed, so a bad port text still
    // throws.
    const std::uint16_t portNumber = resolvePort(port);
    if (!socket.valid() || !address) return;

    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(portNumber);
    peer.sin_addr = *address;
    if (!connectWithin(socket.fd(), peer, connectTimeout)) return;

    Connection connection(socket.fd());
    SendLine(connection, body);
    ::shutdown(socket.fd(), SHUT_RDWR);
}

}  // namespace net
