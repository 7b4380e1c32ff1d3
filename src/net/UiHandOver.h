#pragma once

#include <QObject>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "net/Guard.h"

namespace net {

/// Runs steps of worker threads on the UI thread, one at a time in the order they came, while
/// each worker waits for its own step to be done. The UI side can cancel: steps not yet run
/// are dropped and every waiting or later caller returns at once, so nothing waits on an
/// event loop that is about to stop.
class UiHandOver {
public:
    /// Create on the UI thread: steps run on the thread that created the object, each
    /// through guard.
    explicit UiHandOver(Guard guard = runUnguarded);
    /// Cancels. Every thread that may call run must have ended before.
    ~UiHandOver();
    UiHandOver(const UiHandOver&) = delete;
    UiHandOver& operator=(const UiHandOver&) = delete;

    /// Any thread but the UI thread. Blocks until step has run on the UI thread (true) or the
    /// hand-over was cancelled (false; the step may not have run). step's captures must stay
    /// valid until run returns. A failure inside step goes to the guard.
    bool run(std::function<void()> step);

    /// Steps handed over and not yet run: a snapshot, any thread.
    std::size_t waiting() const;

    /// UI thread. Drops pending steps and releases every waiting caller; later run calls
    /// return false at once. Cannot be undone.
    void cancel();

private:
    class Waker;
    struct Step {
        std::function<void()> work;
        std::uint64_t ticket;
    };

    void runPending();  ///< UI thread, from the posted wake-up

    Guard m_guard;
    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    std::deque<Step> m_pending;
    std::uint64_t m_nextTicket = 0;
    std::uint64_t m_finished = 0;  ///< steps run or dropped, in ticket order
    bool m_cancelled = false;
    bool m_wakePosted = false;
    bool m_draining = false;  ///< runPending is on the stack
    // Last, so it goes first: its pending wake-ups are removed before the queue disappears.
    std::unique_ptr<Waker> m_waker;
};

}  // namespace net
