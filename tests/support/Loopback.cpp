#include "support/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <stdexcept>

namespace loopback {

namespace {

// Port 0 lets bind pick any free port; the port and address are stored in network byte order.
sockaddr_in loopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

std::uint16_t portOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("getsockname failed");
    }
    return ntohs(address.sin_port);
}

// True only when poll reports fd readable within timeout. End of stream and errors also count as
// readable, and recv then reports them.
bool readable(int fd, std::chrono::milliseconds timeout) {
    pollfd watched{fd, POLLIN, 0};
    return ::poll(&watched, 1, static_cast<int>(timeout.count())) == 1;
}

}  // namespace

// The probe socket is released on return, so the port is free only as of then and may be taken
// before the caller binds it.
std::uint16_t freePort() {
    const net::Socket socket(::socket(AF_INET, SOCK_STREAM, 0));
    const sockaddr_in address = loopbackAddress(0);
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("bind failed");
    }
    return portOf(socket.fd());
}

// connect can finish before accept because the listener's backlog holds the pending connection.
// The listener is released on return, and both ends stay open.
std::pair<net::Socket, net::Socket> connectedPair() {
    Listener listener;
    net::Socket client(::socket(AF_INET, SOCK_STREAM, 0));
    const sockaddr_in address = loopbackAddress(listener.port());
    if (::connect(client.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("connect failed");
    }
    net::Socket accepted(::accept(listener.fd(), nullptr, nullptr));
    return {std::move(client), std::move(accepted)};
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void settle(std::chrono::milliseconds duration) {
    waitUntil([] { return false; }, duration);
}

Peer::Peer(std::uint16_t port) : m_socket(::socket(AF_INET, SOCK_STREAM, 0)) {
    const sockaddr_in address = loopbackAddress(port);
    m_connected =
        ::connect(m_socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// send may write fewer bytes than asked, so the loop repeats until all are out. MSG_NOSIGNAL turns
// a closed receiver into an error return instead of SIGPIPE.
void Peer::send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(m_socket.fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("peer send failed");
        sent += static_cast<std::size_t>(n);
    }
}

// Half-close: the receiver reads end of stream, while this end can still read and see the receiver
// close.
void Peer::finish() {
    ::shutdown(m_socket.fd(), SHUT_WR);
}

// After finish(), a receiver that closes makes the socket readable and recv return 0 or an error.
// Data sent back makes recv return 1, so the result is false.
bool Peer::endedByReceiver(std::chrono::milliseconds timeout) {
    char byte;
    return readable(m_socket.fd(), timeout) && ::recv(m_socket.fd(), &byte, 1, 0) <= 0;
}

Listener::Listener() : m_socket(::socket(AF_INET, SOCK_STREAM, 0)) {
    const sockaddr_in address = loopbackAddress(0);
    if (::bind(m_socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_socket.fd(), 16) != 0) {
        throw std::runtime_error("test listener failed");
    }
    m_port = portOf(m_socket.fd());
}

// Only one connection is accepted. Reading stops when the sender closes, on an error, or when no
// chunk arrives within timeout, which starts again for each chunk. The bytes read up to then are
// returned.
std::optional<std::string> Listener::receive(std::chrono::milliseconds timeout) {
    if (!readable(m_socket.fd(), timeout)) return std::nullopt;
    const net::Socket connection(::accept(m_socket.fd(), nullptr, nullptr));
    std::string bytes;
    char chunk[4096];
    while (readable(connection.fd(), timeout)) {
        const ssize_t n = ::recv(connection.fd(), chunk, sizeof chunk, 0);
        if (n <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
}

}  // namespace loopback
