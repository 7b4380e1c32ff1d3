/*
 * Queues input events, timer ticks and deferred actions for chosen windows while a step runs, and
 * replays them in arrival order once it ends. hold() appends to m_held and asks whenEnded once for
 * release(), which drains the queue until a replayed action starts another step. The next-step
 * timer's tick is kept apart in m_nextTick and delivered only after the queue is empty and its due
 * time has passed, using the precise single-shot m_due timer.
 */
#include "toolkit/StepGate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <memory>

namespace toolkit {

namespace {

bool isInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
            return true;
        default:
            return false;
    }
}

std::int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

StepGate::StepGate(Steps steps, QObject* parent) : QObject(parent), m_steps(std::move(steps)) {
    m_due.setSingleShot(true);
    m_due.setTimerType(Qt::PreciseTimer);
    connect(&m_due, &QTimer::timeout, this, [this] { deliverNextTickWhenDue(); });
    QCoreApplication::instance()->installEventFilter(this);
}

StepGate::~StepGate() {
    // The gate may be destroyed after the application object is gone.
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

void StepGate::holdInputOf(QObject* window) {
    m_windows.emplace_back(window);
}

void StepGate::holdTicksOf(Timer& timer) {
    timer.setGate(this);
}

void StepGate::holdNextStepTicksOf(Timer& timer) {
    timer.setGate(this);
    m_nextStepTimers.push_back(&timer);
}

void StepGate::defer(std::function<void()> action) {
    // Runs at once only when no step runs and nothing waits, so a deferred action never overtakes
    // held input.
    if (m_steps.running() || !m_held.empty()) {
        hold(std::move(action));
        return;
    }
    action();
}

bool StepGate::holdsTick(Timer& timer, std::function<void()> deliver) {
    if (std::find(m_nextStepTimers.begin(), m_nextStepTimers.end(), &timer) !=
        m_nextStepTimers.end()) {
        const auto due = m_steps.nextTickDueNs();
        // A next-step tick passes straight through only when nothing runs, nothing is held and its
        // due time is unknown or past; otherwise it replaces any tick already held.
        if (!m_steps.running() && m_held.empty() && (!due || *due <= steadyNowNs())) {
            return false;
        }
        m_nextTick = std::move(deliver);
        if (m_steps.running() || !m_held.empty()) {
            hold({});  // asks for the release, which brings the tick after the rest
        } else {
            deliverNextTickWhenDue();
        }
        return true;
    }
    // Ordinary ticks are held only during a step or while earlier items still wait, keeping their
    // order.
    if (!m_steps.running() && m_held.empty()) return false;
    hold(std::move(deliver));
    return true;
}

bool StepGate::eventFilter(QObject* watched, QEvent* event) {
    if (m_delivering || !isInput(event->type()) || !watches(watched)) return false;
    if (!m_steps.running() && m_held.empty()) return false;
    // A clone is kept because the held action runs after this dispatch returns; the QPointer skips
    // delivery if the target has since been destroyed.
    std::shared_ptr<QEvent> copy(event->clone());
    hold([target = QPointer<QObject>(watched), copy] {
        if (target) QCoreApplication::sendEvent(target, copy.get());
    });
    // Taken: not offered to the parents either.
    event->accept();
    return true;
}

bool StepGate::watches(const QObject* object) const {
    // Walks up the parent chain: reaching a held window holds the event, but reaching another
    // top-level window first stops the search.
    for (; object != nullptr; object = object->parent()) {
        for (const QPointer<QObject>& window : m_windows) {
            if (window == object) return true;
        }
        // A window of its own (a training window the main window owns) answers at once; its
        // menus and dialogs go with the window they belong to.
        const auto* widget = qobject_cast<const QWidget*>(object);
        if (widget != nullptr && widget->windowType() == Qt::Window) return false;
    }
    return false;
}

void StepGate::hold(std::function<void()> action) {
    if (action) m_held.push_back(std::move(action));
    // Asks whenEnded only once per pending release, however many items are held meanwhile.
    if (m_releaseAsked) return;
    m_releaseAsked = true;
    m_steps.whenEnded([this] { release(); });
}

void StepGate::release() {
    m_releaseAsked = false;
    while (!m_held.empty()) {
        if (m_steps.running()) {
            // What was held started a step: the rest waits for its end.
            hold({});
            return;
        }
        std::function<void()> action = std::move(m_held.front());
        m_held.pop_front();
        // The flag lets replayed input pass the filter instead of being held again.
        m_delivering = true;
        action();
        m_delivering = false;
    }
    // The last action started a step: a held next tick waits for that step's end.
    if (m_steps.running()) {
        if (m_nextTick) hold({});
        return;
    }
    deliverNextTickWhenDue();
}

void StepGate::deliverNextTickWhenDue() {
    if (!m_nextTick) return;
    if (m_steps.running() || !m_held.empty()) {
        hold({});
        return;
    }
    const auto due = m_steps.nextTickDueNs();
    const std::int64_t now = steadyNowNs();
    if (due && *due > now) {
        // Rounds up to whole milliseconds so the timer never fires early: 1 500 001 ns left gives
        // 2 ms.
        m_due.start(int((*due - now + 999'999) / 1'000'000));
        return;
    }
    // Cleared before the call, so a tick that holds a new next-step tick does not lose it.
    std::function<void()> tick = std::move(m_nextTick);
    m_nextTick = nullptr;
    tick();
}

}  // namespace toolkit
