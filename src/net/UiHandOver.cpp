#include "net/UiHandOver.h"

#include <QCoreApplication>
#include <QEvent>

namespace net {

// Only the wake-up goes through Qt's event queue; the steps themselves stay behind our own
// mutex, so every hand-over is ordered by a lock that ThreadSanitizer can see.
class UiHandOver::Waker : public QObject {
public:
    explicit Waker(UiHandOver& owner) : m_owner(owner) {}

protected:
    void customEvent(QEvent*) override { m_owner.runPending(); }

private:
    UiHandOver& m_owner;
};

UiHandOver::UiHandOver(Guard guard)
    : m_guard(std::move(guard)), m_waker(std::make_unique<Waker>(*this)) {}

UiHandOver::~UiHandOver() {
    cancel();
}

bool UiHandOver::run(std::function<void()> step) {
    std::unique_lock lock(m_mutex);
    if (m_cancelled) return false;
    const std::uint64_t ticket = m_nextTicket++;
    m_pending.push_back(Step{std::move(step), ticket});
    if (!m_wakePosted) {
        m_wakePosted = true;
        QCoreApplication::postEvent(m_waker.get(), new QEvent(QEvent::User));
    }
    m_done.wait(lock, [&] { return m_finished > ticket || m_cancelled; });
    return m_finished > ticket;
}

void UiHandOver::runPending() {
    std::unique_lock lock(m_mutex);
    m_wakePosted = false;
    // An error box opened by a step runs a nested event loop; the outer call keeps draining,
    // so steps still finish in ticket order.
    if (m_draining) return;
    m_draining = true;
    while (!m_cancelled && !m_pending.empty()) {
        Step step = std::move(m_pending.front());
        m_pending.pop_front();
        lock.unlock();
        m_guard(step.work);
        lock.lock();
        m_finished = step.ticket + 1;
        m_done.notify_all();
    }
    m_draining = false;
}

std::size_t UiHandOver::waiting() const {
    std::lock_guard lock(m_mutex);
    return m_pending.size();
}

void UiHandOver::cancel() {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_pending.clear();
    m_done.notify_all();
}

}  // namespace net
