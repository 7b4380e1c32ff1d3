#include "audio/Player.h"

#include <algorithm>

#include "engine/Playback.h"
#include "engine/UserError.h"

namespace audio {

class Player::Listeners : public engine::KeyingRecord {
public:
    void playbackStarted() override {
        for (engine::KeyingRecord* listener : m_listeners) listener->playbackStarted();
    }
    void characterKeyed(std::uint8_t code, const engine::KeyingSettings& settings) override {
        for (engine::KeyingRecord* listener : m_listeners) listener->characterKeyed(code, settings);
    }
    void playbackEnded() override {
        for (engine::KeyingRecord* listener : m_listeners) listener->playbackEnded();
    }

    std::vector<engine::KeyingRecord*> m_listeners;
};

/// The step timers on the output's clock: only the next-character timer carries a playback
/// on; its tick is due where the output placed it when the sounder announced it.
class Player::VirtualTimers : public engine::StepTimers {
public:
    explicit VirtualTimers(SoundOutput& output) : m_output(output) {}
    void setTimerEnabled(engine::StepTimer timer, bool enabled) override {
        m_enabled[std::size_t(timer)] = enabled;
    }
    bool isTimerEnabled(engine::StepTimer timer) const override {
        return m_enabled[std::size_t(timer)];
    }
    void setStepInterval(std::int32_t) override {}
    /// The step has returned: the next-character timer, if armed, ticks and is disabled.
    /// Returns whether it was armed.
    bool fireNext() {
        if (!isTimerEnabled(engine::StepTimer::Next)) return false;
        setTimerEnabled(engine::StepTimer::Next, false);
        m_output.stepTimerFired();
        return true;
    }

private:
    SoundOutput& m_output;
    std::array<bool, 3> m_enabled{};
};

Player::Player(const Ports& ports)
    : m_ports(ports),
      m_sounder(m_state, ports.settings, ports.output, ports.speech, ports.ui),
      m_listeners(std::make_unique<Listeners>()) {
    if (m_ports.timers == nullptr) {
        m_virtualTimers = std::make_unique<VirtualTimers>(ports.output);
        m_ports.timers = m_virtualTimers.get();
    }
}

Player::~Player() = default;

engine::KeyingPorts Player::ports() {
    return {m_ports.text,    m_ports.settings, m_ports.monitor,
            *m_ports.timers, m_sounder,        m_listeners.get()};
}

void Player::addRecordListener(engine::KeyingRecord& listener) {
    m_listeners->m_listeners.push_back(&listener);
}

void Player::removeRecordListener(engine::KeyingRecord& listener) {
    std::erase(m_listeners->m_listeners, &listener);
}

void Player::startLiveSound() {
    if (!m_ports.band) return;
    const BandSettings& band = *m_ports.band;
    if (!band.conditionsApplied() && band.softEdgesMs <= 0) return;
    const engine::KeyingSettings keyed = m_ports.settings.stepSettings();
    LiveSound sound;
    if (band.conditionsApplied()) sound.band = band.conditions;
    sound.softEdgesMs = band.softEdgesMs;
    sound.toneHz = keyed.toneHz;
    sound.toneAmplitude = static_cast<float>(keyed.amplitude) / 127.0f;
    sound.sampleRate = m_ports.settings.toneSampleRate(keyed);
    m_ports.output.setLiveSound(sound);
    m_liveSound = true;
}

void Player::endLiveSoundIfHalted() {
    if (!m_liveSound || m_state.Running) return;
    m_ports.output.setLiveSound({});
    m_liveSound = false;
}

void Player::start() {
    m_state.Running = true;
    // A bad field throws from the first step; the live sound is set only once the fields read.
    if (!m_liveSound) {
        try {
            startLiveSound();
        } catch (const engine::UserError&) {
        }
    }
    engine::StartPlayback(m_state, ports());
    endLiveSoundIfHalted();
}

void Player::pause() {
    m_state.Running = false;
    m_ports.monitor.setSettingsEnabled(true);
    endLiveSoundIfHalted();
}

void Player::stop() {
    engine::StopPlayback(m_state, ports());
    endLiveSoundIfHalted();
}

void Player::playFromStart() {
    m_state.Position = 1;
    m_ports.timers->setTimerEnabled(engine::StepTimer::Next, false);
    start();
}

void Player::nextTick() {
    m_ports.timers->setTimerEnabled(engine::StepTimer::Next, false);
    engine::PlayNext(m_state, ports());
    endLiveSoundIfHalted();
}

void Player::repeatTick() {
    m_state.Running = true;
    engine::PlayNext(m_state, ports());
    m_ports.timers->setTimerEnabled(engine::StepTimer::Repeat, false);
    endLiveSoundIfHalted();
}

bool Player::playThrough(const StepDone& stepDone) {
    playFromStart();
    while (true) {
        if (stepDone && !stepDone()) return false;
        if (!m_virtualTimers || !m_virtualTimers->fireNext() || !m_state.Running) return true;
        engine::PlayNext(m_state, ports());
        endLiveSoundIfHalted();
    }
}

}  // namespace audio
