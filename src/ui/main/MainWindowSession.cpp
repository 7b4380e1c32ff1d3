#include "ui/main/MainWindowSession.h"

#include <QCheckBox>

#include "audio/Player.h"
#include "engine/IntegerValue.h"
#include "engine/Timing.h"
#include "toolkit/Dispatch.h"
#include "toolkit/LineEdit.h"
#include "toolkit/Timer.h"
#include "ui/main/MainWindowPorts.h"

namespace ui {

bool MainWindowSession::showSpeeds(std::int32_t wpm, std::int32_t spacingWpm) {
    return type(*m_p.speed, wpm) && type(*m_p.spacing, spacingWpm);
}

bool MainWindowSession::type(toolkit::LineEdit& field, std::int32_t value) {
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
    m_p.hideText->setChecked(true);
}

void MainWindowSession::playFromStart() {
    toolkit::runGuarded([this] {
        m_p.showRunning();
        m_p.player->playFromStart();
    });
}

void MainWindowSession::stopThen(std::function<void()> next) {
    // A keying step runs to its end before any other event is handled, so no character is
    // mid-way here: "Stop" now halts at the end of the one sent last.
    if (m_p.player->state().Running) toolkit::runGuarded([this] { m_p.player->stop(); });
    next();
}

void MainWindowSession::cancelAutoPlay() {
    // The window arms its auto-play timer from the text's change handler; the timer is not
    // among the parts the window hands over, so it is found by its name.
    auto* autoPlay = m_p.hideText->window()->findChild<toolkit::Timer*>(QStringLiteral("Timer4"));
    if (autoPlay != nullptr) autoPlay->setEnabled(false);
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
