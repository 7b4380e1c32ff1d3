#include "ui/drill/DrillTimers.h"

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
    return false;
}

void DrillTimers::setStepInterval(std::int32_t intervalMs) {
    m_next.setInterval(intervalMs);
}

}  // namespace ui
