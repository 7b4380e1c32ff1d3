#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/Connection.h"

namespace net {

/// The message receiver: listens on all IPv4 interfaces, and serves each connection on one of
/// up to MaxWorkers worker threads, picked round-robin and kept for reuse. A listener thread
/// waits for connections; while every worker is busy, further connections wait in the
/// system's queue (Backlog). Owned and switched on the UI thread.
class TcpServer {
public:
    /// Runs on a worker thread for each accepted connection; the worker shuts the connection
    /// down and closes it afterwards. Must not throw (anything thrown is dropped).
    using AcceptHandler = std::function<void(Connection& clientSocket)>;

    static constexpr int Backlog = 5;
    static constexpr std::size_t MaxWorkers = 10;

    explicit TcpServer(AcceptHandler onAccept);
    /// Calls abort().
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    /// The port text used by the next switch-on (see resolvePort). UI thread.
    void setLocalPort(const std::string& text) { m_localPort = text; }

    /// UI thread. On: resolves the port text (engine::UserError with the conversion message),
    /// binds 0.0.0.0 and that port, listens and starts the listener thread; a bind or listen
    /// failure throws engine::UserError("Cannot listen on port <n>: <reason>") and leaves
    /// nothing listening. Off: stops listening and returns at once; messages being received
    /// are still read to their end by their workers, and the listener thread waits for them.
    /// Switching to the state already held does nothing.
    void setActive(bool active);

    /// The port being listened on (useful after binding port 0), or 0 when nothing listens.
    /// UI thread.
    std::uint16_t listeningPort() const;

    /// For program exit, UI thread: stops listening, shuts down every connection still open so
    /// that blocked reads end, and waits for all threads, including those of earlier switch-ons.
    /// The accept handler must not be waiting on the UI thread by then, or this blocks.
    void abort();

private:
    class Listener;

    void reapFinished();

    AcceptHandler m_onAccept;
    std::string m_localPort;
    std::unique_ptr<Listener> m_listening;              ///< while switched on and listening
    std::vector<std::unique_ptr<Listener>> m_retiring;  ///< switched off, maybe still serving
};

}  // namespace net
