#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

namespace toolkit {

class Timer;

/// Holds a timer's ticks back while its window must not act (a step is being heard).
class TickGate {
public:
    virtual ~TickGate() = default;
    /// True when a tick of timer that falls now must wait; the gate then calls deliver once,
    /// later. deliver does nothing if the timer was stopped or restarted in between.
    virtual bool holdsTick(Timer& timer, std::function<void()> deliver) = 0;
};

/// A window timer with an Enabled switch and an interval [ms], as the keying steps rely on:
/// enabling an enabled timer does not restart it; a new interval restarts an enabled timer
/// only when it differs; an interval of 0 or less never fires; a tick that falls while an
/// event handler is running (a step, or a modal box opened by one) is delivered once after
/// the handler has returned. Repeats every interval while enabled. UI thread only.
class Timer : public QObject {
    Q_OBJECT
public:
    Timer(QObject* parent, int intervalMs);

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    void setInterval(int intervalMs);
    int interval() const { return m_intervalMs; }
    /// Time until the next tick [ms]; -1 when it is not running.
    int remainingTime() const { return m_timer.remainingTime(); }
    /// Every tick asks gate first (nullptr: none); the gate outlives the timer or is removed.
    void setGate(TickGate* gate) { m_gate = gate; }

signals:
    /// One tick; the window connects its handler here.
    void fired();

private:
    void restart();
    void tick();
    void deliver();

    QTimer m_timer;
    int m_intervalMs;
    bool m_enabled = false;
    bool m_tickDeferred = false;
    bool m_tickHeld = false;  ///< a tick waits at the gate
    TickGate* m_gate = nullptr;
    std::uint64_t m_generation =
        0;  ///< counts starts, so a deferred tick of a stopped run is dropped
};

}  // namespace toolkit
