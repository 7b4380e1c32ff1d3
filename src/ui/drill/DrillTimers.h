#pragma once

#include <functional>
#include <memory>

#include "engine/KeyingPorts.h"
#include "toolkit/StepGate.h"
#include "toolkit/Timer.h"

namespace audio {
class Player;
}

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

    /// The next-character tick waits for player's step to be heard and for its due moment.
    void followSteps(audio::Player& player);

private:
    toolkit::Timer m_next;
    std::unique_ptr<toolkit::StepGate> m_gate;
    bool m_restore = false;
    bool m_repeat = false;
};

}  // namespace ui
