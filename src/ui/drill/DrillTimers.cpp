/*
 * Implements the drill player's step timers. Only the next-character switch and its interval reach
 * a real timer, and its ticks go to onNext through a connection owned by parent. Restore and
 * repeat are plain flags that are read back unchanged. followSteps puts a gate over the player's
 * step queries, so each next tick is held until the current step ends and its tick is due.
 */
#include "ui/drill/DrillTimers.h"

#include "audio/Player.h"

namespace ui {

DrillTimers::DrillTimers(QObject* parent, std::function<void()> onNext) : m_next(nullptr, 0) {
    QObject::connect(&m_next, &toolkit::Timer::fired, parent, std::move(onNext));
}

void DrillTimers::setTimerEnabled(engine::StepTimer timer, bool enabled) {
    switch (timer) {
        case engine::StepTimer::Next:
            m_next.setEnabled(enabled);
            break;
        case engine::StepTimer::Restore:
            m_restore = enabled;
            break;
        case engine::StepTimer::Repeat:
            m_repeat = enabled;
            break;
    }
}

bool DrillTimers::isTimerEnabled(engine::StepTimer timer) const {
    switch (timer) {
        case engine::StepTimer::Next:
            return m_next.isEnabled();
        case engine::StepTimer::Restore:
            return m_restore;
        case engine::StepTimer::Repeat:
            return m_repeat;
    }
    // Reached only if timer holds a value outside the three enumerators.
    return false;
}

void DrillTimers::setStepInterval(std::int32_t intervalMs) {
    m_next.setInterval(intervalMs);
}

void DrillTimers::followSteps(audio::Player& player) {
    // The three lambdas capture player by reference, so the player must outlive the gate; calling
    // followSteps again replaces the earlier gate.
    m_gate = std::make_unique<toolkit::StepGate>(toolkit::StepGate::Steps{
        [&player] { return player.stepRunning(); },
        [&player](std::function<void()> action) { player.whenStepEnds(std::move(action)); },
        [&player] { return player.nextTickDueNs(); }});
    m_gate->holdNextStepTicksOf(m_next);
}

}  // namespace ui
