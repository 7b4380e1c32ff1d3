#include "toolkit/Timer.h"

#include <QPointer>

#include "toolkit/Dispatch.h"

namespace toolkit {

Timer::Timer(QObject* parent, int intervalMs) : QObject(parent), m_intervalMs(intervalMs) {
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Timer::tick);
}

void Timer::setEnabled(bool enabled) {
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    restart();
}

void Timer::setInterval(int intervalMs) {
    if (intervalMs == m_intervalMs) return;
    m_intervalMs = intervalMs;
    if (m_enabled) restart();
}

void Timer::restart() {
    m_timer.stop();
    ++m_generation;
    m_tickDeferred = false;
    m_tickHeld = false;
    if (m_enabled && m_intervalMs > 0) m_timer.start(m_intervalMs);
}

void Timer::tick() {
    if (m_gate != nullptr) {
        // One tick at most waits at the gate, as one at most waits for a handler.
        if (m_tickHeld) return;
        auto release = [self = QPointer<Timer>(this), generation = m_generation] {
            if (!self || self->m_generation != generation || !self->m_tickHeld) return;
            self->m_tickHeld = false;
            if (self->m_enabled) self->deliver();
        };
        if (m_gate->holdsTick(*this, std::move(release))) {
            m_tickHeld = true;
            return;
        }
    }
    deliver();
}

void Timer::deliver() {
    if (!insideHandler()) {
        emit fired();
        return;
    }
    // A modal box inside a step runs a nested event loop; a tick there would start a second
    // step inside the first. Keep one tick for after the step instead.
    if (m_tickDeferred) return;
    m_tickDeferred = true;
    afterHandlers([self = QPointer<Timer>(this), generation = m_generation] {
        if (!self || self->m_generation != generation || !self->m_tickDeferred) return;
        self->m_tickDeferred = false;
        if (self->m_enabled) emit self->fired();
    });
}

}  // namespace toolkit
