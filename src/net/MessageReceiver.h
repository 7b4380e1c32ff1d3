#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "net/Connection.h"
#include "net/Guard.h"
#include "net/MainWindowLink.h"
#include "net/UiHandOver.h"

namespace net {

/// Reads received messages into the practice text. Each message runs on a worker thread of
/// the receiver; every change of the practice text is handed to the UI thread and waited
/// for. link, handOver and guard must outlive every worker.
class MessageReceiver {
public:
    /// Characters of one received message shown at most (a line break counting two).
    static constexpr std::size_t MaxMessageCharacters = 1000000;

    /// guard runs each change of the practice text on the UI thread.
    MessageReceiver(PracticeTextLink& link, UiHandOver& handOver, Guard guard);

    /// Receives one message from connection: clears the practice text, appends each line up
    /// to the first empty one or the end, and drops the final line break while no other
    /// message has written since. At most MaxMessageCharacters are shown: the line that
    /// reaches the limit is cut there, and the rest is read and dropped. Returns early when
    /// the hand-over has been cancelled. Any worker thread.
    void receive(Connection& connection);

private:
    /// Bytes read at a time while dropping what is past the limit.
    static constexpr std::size_t DiscardPieceBytes = 65536;

    PracticeTextLink& m_link;
    UiHandOver& m_handOver;
    Guard m_guard;
    std::atomic<std::uint64_t> m_messagesStarted{0};
    std::uint64_t m_lastWriter = 0;  ///< message that last cleared or appended (UI thread)
};

}  // namespace net
