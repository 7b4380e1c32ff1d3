#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>

namespace toolkit {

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

signals:
    /// One tick; the window connects its handler here.
    void fired();

private:
    void restart();
    void tick();

    QTimer m_timer;
    int m_intervalMs;
    bool m_enabled = false;
    bool m_tickDeferred = false;
    std::uint64_t m_generation =
        0;  ///< counts starts, so a deferred tick of a stopped run is dropped
};

}  // namespace toolkit
