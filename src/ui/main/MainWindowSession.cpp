#include "ui/main/MainWindowSession.h"

#include <QCheckBox>

#include "audio/Player.h"
#include "engine/IntegerValue.h"
#include "engine/Timing.h"
#include "toolkit/Dispatch.h"
#include "toolkit/LineEdit.h"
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
