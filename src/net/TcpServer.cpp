#include "net/TcpServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/UserError.h"
#include "net/Address.h"

namespace net {

namespace {

Socket listeningSocket(std::uint16_t port) {
    const auto failure = [port](int error) {
        return engine::UserError("Cannot listen on port " + std::to_string(port) + ": " +
                                 std::system_category().message(error));
    };
    // Non-blocking, so that an accept under the listener's lock can never hang.
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid()) throw failure(errno);
    // Switching off and on again must not trip over connections of the last session that
    // linger in TIME_WAIT; a port another program listens on still refuses the bind.
    const int yes = 1;
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(port);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
        ::listen(socket.fd(), TcpServer::Backlog) != 0) {
        throw failure(errno);
    }
    return socket;
}

std::uint16_t boundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

}  // namespace

/// One switch-on: the listening socket, its listener thread and its workers. Every field
/// below m_mutex is guarded by it.
class TcpServer::Listener {
public:
    Listener(Socket socket, AcceptHandler onAccept)
        : m_onAccept(std::move(onAccept)),
          m_port(boundPort(socket.fd())),
          m_listenFd(socket.fd()),
          m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          m_socket(std::move(socket)),
          m_thread([this] { listen(); }) {}

    ~Listener() {
        stop();
        m_thread.join();
    }

    std::uint16_t port() const { return m_port; }
    bool finished() const { return m_finished.load(); }

    /// Closes the listening socket and wakes the listener thread; returns at once.
    void stop() {
        {
            std::lock_guard lock(m_mutex);
            if (m_stop) return;
            m_stop = true;
            // poll() in the listener holds the socket open past close(); shutdown() ends the
            // listening state at once, so the port refuses peers and can be bound again.
            ::shutdown(m_socket.fd(), SHUT_RDWR);
            m_socket = Socket();
        }
        m_workerIdle.notify_all();
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake.fd(), &one, sizeof one);
    }

    /// stop(), and ends the wait of every worker blocked on its peer.
    void abort() {
        stop();
        std::lock_guard lock(m_mutex);
        for (const auto& worker : m_workers) {
            if (worker->fd >= 0) ::shutdown(worker->fd, SHUT_RDWR);
        }
    }

private:
    struct Worker {
        std::thread thread;
        std::condition_variable wake;
        int fd = -1;  ///< the connection being served; -1 while idle
        bool stop = false;
    };

    void listen() {
        // m_listenFd may be closed by stop() while poll waits on it; only the wake-up matters
        // then, and accept runs under the lock after m_stop was checked.
        pollfd watched[2] = {{m_listenFd, POLLIN, 0}, {m_wake.fd(), POLLIN, 0}};
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            lock.unlock();
            const int ready = ::poll(watched, 2, -1);
            lock.lock();
            if (m_stop || ready <= 0) continue;
            if (watched[0].revents & (POLLERR | POLLNVAL)) {
                watched[0].fd = -1;  // a broken socket would make poll spin; wait for stop only
                continue;
            }
            if (!(watched[0].revents & POLLIN)) continue;
            Worker* worker = nullptr;
            // With all workers busy the connection stays queued until one is idle again.
            m_workerIdle.wait(lock, [&] { return m_stop || (worker = pickIdleWorker()); });
            if (m_stop) break;
            const int fd = ::accept4(m_socket.fd(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            worker->fd = fd;
            worker->wake.notify_one();
            lock.unlock();
            std::this_thread::yield();
            lock.lock();
        }
        for (const auto& worker : m_workers) {
            worker->stop = true;
            worker->wake.notify_one();
        }
        lock.unlock();
        // Only this thread changes m_workers, and it no longer does.
        for (const auto& worker : m_workers) worker->thread.join();
        m_finished = true;
    }

    /// The next idle worker after the one picked last, a new one while fewer than MaxWorkers
    /// exist, else none. Called with m_mutex held.
    Worker* pickIdleWorker() {
        for (std::size_t step = 1; step <= m_workers.size(); ++step) {
            const std::size_t index = (m_lastPicked + step) % m_workers.size();
            if (m_workers[index]->fd < 0) {
                m_lastPicked = index;
                return m_workers[index].get();
            }
        }
        if (m_workers.size() == MaxWorkers) return nullptr;
        auto worker = std::make_unique<Worker>();
        Worker* created = worker.get();
        worker->thread = std::thread([this, created] { serve(*created); });
        m_workers.push_back(std::move(worker));
        m_lastPicked = m_workers.size() - 1;
        return created;
    }

    void serve(Worker& worker) {
        std::unique_lock lock(m_mutex);
        for (;;) {
            worker.wake.wait(lock, [&] { return worker.fd >= 0 || worker.stop; });
            if (worker.fd < 0) return;
            const int fd = worker.fd;
            lock.unlock();
            try {
                Connection connection(fd);
                m_onAccept(connection);
            } catch (...) {
                // Network failures are reported to nobody; the worker lives on.
            }
            lock.lock();
            // Closed under the lock, so abort() never shuts down a descriptor already reused.
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
            worker.fd = -1;
            m_workerIdle.notify_one();
        }
    }

    const AcceptHandler m_onAccept;
    const std::uint16_t m_port;
    const int m_listenFd;
    const Socket m_wake;  ///< eventfd written once by stop()
    std::atomic<bool> m_finished{false};

    std::mutex m_mutex;
    std::condition_variable m_workerIdle;
    Socket m_socket;
    bool m_stop = false;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::size_t m_lastPicked = 0;

    std::thread m_thread;  ///< last: starts once everything above exists
};

TcpServer::TcpServer(AcceptHandler onAccept) : m_onAccept(std::move(onAccept)) {}

TcpServer::~TcpServer() {
    abort();
}

void TcpServer::setActive(bool active) {
    reapFinished();
    if (active == (m_listening != nullptr)) return;
    if (active) {
        Socket socket = listeningSocket(resolvePort(m_localPort));
        m_listening = std::make_unique<Listener>(std::move(socket), m_onAccept);
    } else {
        m_listening->stop();
        m_retiring.push_back(std::move(m_listening));
    }
}

std::uint16_t TcpServer::listeningPort() const {
    return m_listening ? m_listening->port() : 0;
}

void TcpServer::abort() {
    if (m_listening) m_retiring.push_back(std::move(m_listening));
    for (const auto& listener : m_retiring) listener->abort();
    m_retiring.clear();
}

void TcpServer::reapFinished() {
    std::erase_if(m_retiring, [](const auto& listener) { return listener->finished(); });
}

}  // namespace net
