#include "ui/main/MainWindowPorts.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QRadioButton>

#include "engine/IntegerValue.h"
#include "engine/PracticeText.h"
#include "toolkit/Colours.h"
#include "toolkit/FramePacer.h"
#include "toolkit/LineEdit.h"
#include "toolkit/MessageBox.h"
#include "toolkit/Panel.h"
#include "toolkit/TextArea.h"
#include "toolkit/Timer.h"
#include "toolkit/TrackBar.h"

namespace ui {
namespace {

std::int32_t fieldValue(const toolkit::LineEdit* field) {
    return engine::integerValue(field->text().toStdString());
}

}  // namespace

engine::OutputDevice MainWindowPorts::outputDevice() const {
    if (m_c.soundCard->isChecked()) return engine::OutputDevice::SoundCard;
    if (m_c.pcSpeaker->isChecked()) return engine::OutputDevice::PcSpeaker;
    return engine::OutputDevice::None;
}

std::int32_t MainWindowPorts::amplitude() const {
    return 127 - m_c.volume->value();
}

engine::KeyingSettings MainWindowPorts::stepSettings() const {
    engine::KeyingSettings settings;
    settings.toneHz = fieldValue(m_c.tone);
    settings.wpm = fieldValue(m_c.speed);
    settings.spacingWpm = fieldValue(m_c.spacing);
    settings.device = outputDevice();
    // "Tone Quality " is converted at each tone (toneSampleRate): a bad rate has always ended
    // the step there, after the character gap, and a step without a tone never read it.
    settings.sampleRate = 0;
    settings.amplitude = static_cast<std::uint8_t>(amplitude());
    settings.voice =
        engine::voicePlacement(m_c.voiceFirst->isChecked(), m_c.voiceAfter->isChecked());
    settings.hideText = m_c.hideText->isChecked();
    settings.repeat = m_c.repeat->isChecked();
    return settings;
}

std::int32_t MainWindowPorts::toneSampleRate(const engine::KeyingSettings&) const {
    return fieldValue(m_c.sampleRate);
}

void MainWindowPorts::setPracticeTextHidden(bool hidden) {
    m_c.practiceText->setTextColour(hidden ? toolkit::clCream : toolkit::clBlack);
}

void MainWindowPorts::setSettingsEnabled(bool enabled) {
    for (auto* field : {m_c.tone, m_c.speed, m_c.spacing}) field->setEnabled(enabled);
}

void MainWindowPorts::setCountText(const std::string& text) {
    m_c.count->assign(QString::fromStdString(text));
}

void MainWindowPorts::setPositionText(const std::string& text) {
    m_c.position->assign(QString::fromStdString(text));
}

void MainWindowPorts::showCharacter(std::uint8_t code) {
    // Code 0 (a position outside the text) and control characters such as CR and LF have no
    // picture: the panel shows nothing for them.
    const char character = static_cast<char>(code);
    m_c.character->setCaption(code < 32 ? QString()
                                        : engine::fromCp1252(std::string_view(&character, 1)));
}

toolkit::Timer* MainWindowPorts::timer(engine::StepTimer which) const {
    switch (which) {
        case engine::StepTimer::Next:
            return m_c.next;
        case engine::StepTimer::Restore:
            return m_c.restore;
        case engine::StepTimer::Repeat:
            return m_c.repeatStart;
    }
    return m_c.next;
}

void MainWindowPorts::setTimerEnabled(engine::StepTimer which, bool enabled) {
    timer(which)->setEnabled(enabled);
}

bool MainWindowPorts::isTimerEnabled(engine::StepTimer which) const {
    return timer(which)->isEnabled();
}

void MainWindowPorts::setStepInterval(std::int32_t intervalMs) {
    m_c.next->setInterval(intervalMs);
    m_c.restore->setInterval(intervalMs);
}

void MainWindowPorts::showMessage(const std::string& text) {
    toolkit::showMessage(QString::fromStdString(text));
}

void MainWindowPorts::beforeBlocking() {
    // The step keeps the event loop from painting the monitor, the text colour and the run
    // strip. Deliver only this window's pending paint request: no timer or input is handled,
    // so the step stays one uninterrupted piece. The frame pacer must not hold it back.
    m_c.framePacer->releaseNow();
    QCoreApplication::sendPostedEvents(m_c.window, QEvent::UpdateRequest);
}

}  // namespace ui
