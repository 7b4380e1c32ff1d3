#include "PortsKeyer.h"

#include <chrono>
#include <cstdio>

#include "Playback.h"

namespace audio {

PortsKeyer::PortsKeyer(SoundOutput& output, std::string text, Settings settings)
    : m_settings(settings),
      m_sounder(m_state, *this, output, m_speech, *this),
      m_sound(m_sounder, settings.announceTimer) {
    m_state.Amplitude = settings.amplitude;
    m_text.assign(std::move(text));
    m_timer1.setSingleShot(true);
    m_timer1.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer1, &QTimer::timeout, [this] { step(); });
}

std::int64_t PortsKeyer::run() {
    const auto runNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    m_state.Running = true;
    QEventLoop loop;
    m_loop = &loop;
    QTimer::singleShot(0, [this] { step(); });
    loop.exec();
    m_loop = nullptr;
    return runNs;
}

void PortsKeyer::step() {
    m_timer1.stop();  // as Timer1Timer does
    engine::PlayNext(m_state, {m_text, *this, *this, *this, m_sound});
    if (!m_state.Running) m_loop->quit();
}

std::string PortsKeyer::fieldText(engine::SettingsField field) const {
    switch (field) {
        case engine::SettingsField::Tone:
            return std::to_string(m_settings.toneHz);
        case engine::SettingsField::Speed:
            return std::to_string(m_settings.wpm);
        case engine::SettingsField::Spacing:
            return std::to_string(m_settings.spacingWpm);
        case engine::SettingsField::SampleRate:
            return std::to_string(m_settings.sampleRate);
    }
    return {};
}

void PortsKeyer::setTimerEnabled(engine::StepTimer timer, bool enabled) {
    // Only the next-character timer carries the keying on; the text ends without a repeat.
    if (timer != engine::StepTimer::Next) return;
    if (!enabled)
        m_timer1.stop();
    else if (!m_timer1.isActive())
        m_timer1.start();
}

bool PortsKeyer::isTimerEnabled(engine::StepTimer timer) const {
    return timer == engine::StepTimer::Next && m_timer1.isActive();
}

void PortsKeyer::showMessage(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace audio
