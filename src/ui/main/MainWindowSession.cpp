#include "ui/main/MainWindowSession.h"

#include <QCheckBox>

#include "audio/Player.h"
#include "engine/IntegerValue.h"
#include "engine/Timing.h"
#include "toolkit/Dispatch.h"
#include "toolkit/LineEdit.h"
#include "toolkit/StepGate.h"
#include "toolkit/Timer.h"
#include "ui/main/MainWindowPorts.h"

namespace ui {

bool MainWindowSession::showSpeeds(std::int32_t wpm, std::int32_t spacingWpm) {
    return type(*m_p.speed, wpm) && type(*m_p.spacing, spacingWpm);
}

bool MainWindowSession::type(toolkit::LineEdit& field, std::int32_t value) {
    if (m_p.gate != nullptr && m_p.player->stepRunning()) {
        // The fields keep their text through the step; the same checks run on what they will
        // hold (the speed also goes to the spacing, as its change handler copies it).
        bool valid = false;
        const QString typed = QString::number(value);
        toolkit::runGuarded([&] {
            const bool speed = &field == m_p.speed;
            const QString wpm = speed ? typed : m_p.speed->text();
            const QString spacing = speed || &field == m_p.spacing ? typed : m_p.spacing->text();
            const QString tone = &field == m_p.tone ? typed : m_p.tone->text();
            engine::elementTiming(outputDevice(), engine::integerValue(wpm.toStdString()),
                                  engine::integerValue(spacing.toStdString()));
            engine::integerValue(tone.toStdString());
            valid = true;
        });
        if (valid) afterStep([&field, typed] { field.assign(typed); });
        return valid;
    }
    bool valid = false;
    // As typed: the change handlers run, and a field the step would refuse shows its error
    // box now, before anything starts.
    toolkit::runGuarded([&] {
        field.assign(QString::number(value));
        const std::int32_t wpm = engine::integerValue(m_p.speed->text().toStdString());
        const std::int32_t spacingWpm = engine::integerValue(m_p.spacing->text().toStdString());
        engine::elementTiming(outputDevice(), wpm, spacingWpm);
        engine::integerValue(m_p.tone->text().toStdString());
        valid = true;
    });
    return valid;
}

engine::OutputDevice MainWindowSession::outputDevice() const {
    return m_p.ports->outputDevice();
}

void MainWindowSession::hideTextWhilePlaying() {
    afterStep([this] { m_p.hideText->setChecked(true); });
}

void MainWindowSession::playFromStart() {
    afterStep([this] {
        toolkit::runGuarded([this] {
            m_p.showRunning();
            m_p.player->playFromStart();
        });
    });
}

void MainWindowSession::stopThen(std::function<void()> next) {
    // A character being heard runs to its end first: "Stop" then halts after it, as the
    // window's own button does.
    afterStep([this, next = std::move(next)] {
        if (m_p.player->state().Running) toolkit::runGuarded([this] { m_p.player->stop(); });
        next();
    });
}

void MainWindowSession::cancelAutoPlay() {
    // The window arms its auto-play timer from the text's change handler; the timer is not
    // among the parts the window hands over, so it is found by its name.
    auto* autoPlay = m_p.hideText->window()->findChild<toolkit::Timer*>(QStringLiteral("Timer4"));
    if (autoPlay != nullptr) autoPlay->setEnabled(false);
}

void MainWindowSession::afterStep(std::function<void()> action) {
    if (m_p.gate == nullptr) {
        action();
        return;
    }
    m_p.gate->defer(std::move(action));
}

std::optional<engine::KeyingSettings> MainWindowSession::currentSettings() {
    std::optional<engine::KeyingSettings> settings;
    toolkit::runGuarded([&] {
        engine::KeyingSettings now = m_p.ports->stepSettings();
        now.sampleRate = m_p.ports->toneSampleRate(now);
        settings = now;
    });
    return settings;
}

PracticeSession::Outlets MainWindowSession::outlets() {
    return {*m_p.output, *m_p.speech, *m_p.ports, m_p.band};
}

}  // namespace ui
