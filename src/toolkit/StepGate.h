#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "toolkit/Timer.h"

class QWidget;

namespace toolkit {

/// Makes a step that runs on while the event loop turns look, to some windows, like one that
/// blocks: while the step is being heard, their input (mouse, keys, wheel, shortcuts), the
/// ticks of their timers and the actions given to defer() wait, and when it ends they take
/// effect in the order they came, each as it would have between two steps. The tick of the
/// next-step timer comes after them and not before the step source says it is due. Other
/// windows answer at once. UI thread only.
class StepGate : public QObject, public TickGate {
public:
    /// What the gate asks of the steps it holds windows for.
    struct Steps {
        std::function<bool()> running;
        /// Calls its argument once the running step has ended (at once when none runs).
        std::function<void(std::function<void()>)> whenEnded;
        /// When the next step's tick may be acted on [ns on std::chrono::steady_clock].
        std::function<std::optional<std::int64_t>()> nextTickDueNs;
    };

    explicit StepGate(Steps steps, QObject* parent = nullptr);
    ~StepGate() override;

    /// Holds the input of window and of every object under it.
    void holdInputOf(QObject* window);
    /// Holds timer's ticks during a step; they come with the held input, in order.
    void holdTicksOf(Timer& timer);
    /// timer starts the next step: its tick comes after everything else held and when due.
    void holdNextStepTicksOf(Timer& timer);
    /// Runs action now or, during a step, in order with the held input once it ends.
    void defer(std::function<void()> action);

    bool holdsTick(Timer& timer, std::function<void()> deliver) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool watches(const QObject* object) const;
    void hold(std::function<void()> action);
    void release();
    void deliverNextTickWhenDue();

    Steps m_steps;
    std::vector<QPointer<QObject>> m_windows;
    std::vector<const Timer*> m_nextStepTimers;
    std::deque<std::function<void()>> m_held;
    std::function<void()> m_nextTick;  // the next step's tick, held apart
    bool m_releaseAsked = false;
    bool m_delivering = false;
    QTimer m_due;
};

}  // namespace toolkit
