#pragma once

#include <functional>

#include "engine/KeyingPorts.h"
#include "toolkit/Timer.h"

namespace ui {

/// The step timers of the drill's player: each tick of the next-character timer calls onNext
/// (which hands it to the player) while parent lives. The restore and repeat timers only keep
/// their switch, since a drill restores no display and never repeats. UI thread only.
class DrillTimers : public engine::StepTimers {
public:
    DrillTimers(QObject* parent, std::function<void()> onNext);

    void setTimerEnabled(engine::StepTimer timer, bool enabled) override;
    bool isTimerEnabled(engine::StepTimer timer) const override;
    void setStepInterval(std::int32_t intervalMs) override;

private:
    toolkit::Timer m_next;
    bool m_restore = false;
    bool m_repeat = false;
};

}  // namespace ui
