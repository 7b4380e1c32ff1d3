/*
 * Runs the keying engine's steps for a window or for a headless playthrough. With a window's
 * timers, each step is placed ahead on the output through runStep(). stepPlaced() then works out
 * when it will have been heard and arms m_stepEnd, whose timeout runs the actions queued by
 * whenStepEnds(). Without timers, VirtualTimers ticks the next-character timer on the output's
 * clock, and playThrough() loops over the steps directly. The live sound of band settings is given
 * to the output as a playback starts and withdrawn once a step leaves it halted.
 */
#include "audio/Player.h"

#include <QTimer>
#include <algorithm>
#include <chrono>

#include "engine/Playback.h"
#include "engine/UserError.h"

namespace audio {

class Player::Listeners : public engine::KeyingRecord {
public:
    void playbackStarted() override {
        // Events go to listeners in the order they were added. A listener added or removed during
        // an event changes the vector being iterated.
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
        // The three flags are indexed by the StepTimer value. setStepInterval is ignored because
        // the output decides where a tick falls.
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
        // The output is told of the tick, so it can put the next character where the announced
        // timer was due.
        m_output.stepTimerFired();
        return true;
    }

private:
    SoundOutput& m_output;
    std::array<bool, 3> m_enabled{};
};

namespace {
std::int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

Player::Player(const Ports& ports)
    : m_ports(ports),
      m_sounder(m_state, ports.settings, ports.output, ports.speech, ports.ui),
      m_listeners(std::make_unique<Listeners>()) {
    // On a virtual clock no m_stepEnd timer is created. runStep() tests m_virtualTimers first, so
    // m_stepEnd is only used with real timers.
    if (m_ports.timers == nullptr) {
        m_virtualTimers = std::make_unique<VirtualTimers>(ports.output);
        m_ports.timers = m_virtualTimers.get();
        return;
    }
    m_stepEnd = std::make_unique<QTimer>();
    m_stepEnd->setSingleShot(true);
    m_stepEnd->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_stepEnd.get(), &QTimer::timeout, [this] { stepHeard(); });
}

Player::~Player() = default;

engine::KeyingPorts Player::ports() {
    // The ports are rebuilt on every call. The timers are the window's own or the virtual ones
    // installed in the constructor.
    return {m_ports.text,    m_ports.settings, m_ports.monitor,
            *m_ports.timers, m_sounder,        m_listeners.get()};
}

void Player::addRecordListener(engine::KeyingRecord& listener) {
    m_listeners->m_listeners.push_back(&listener);
}

void Player::removeRecordListener(engine::KeyingRecord& listener) {
    // std::erase removes every copy of the listener, so one added twice is fully removed.
    std::erase(m_listeners->m_listeners, &listener);
}

void Player::startLiveSound() {
    if (!m_ports.band) return;
    const BandSettings& band = *m_ports.band;
    // With no conditions applied and no soft edges, the output already plays a clean tone, so no
    // live sound is set and m_liveSound stays false.
    if (!band.conditionsApplied() && band.softEdgesMs <= 0) return;
    const engine::KeyingSettings keyed = m_ports.settings.stepSettings();
    LiveSound sound;
    if (band.conditionsApplied()) sound.band = band.conditions;
    sound.softEdgesMs = band.softEdgesMs;
    sound.toneHz = keyed.toneHz;
    // The 0 to 127 amplitude is scaled to 0 to 1; for example, 127 gives 1.0 and 7 gives about
    // 0.055.
    sound.toneAmplitude = static_cast<float>(keyed.amplitude) / 127.0f;
    sound.sampleRate = m_ports.settings.toneSampleRate(keyed);
    m_ports.output.setLiveSound(sound);
    m_liveSound = true;
}

void Player::endLiveSoundIfHalted() {
    // This does nothing while a playback runs or when no live sound was given.
    if (!m_liveSound || m_state.Running) return;
    m_ports.output.setLiveSound({});
    m_liveSound = false;
}

template <typename Step>
void Player::runStep(Step&& step) {
    // On a virtual clock a step is neither placed ahead nor followed to its end, so stepRunning()
    // stays false.
    if (m_virtualTimers) {
        step();
        return;
    }
    // m_placing makes whenStepEnds() called from inside the step queue its action instead of
    // running it in the middle of the step.
    m_placing = true;
    m_sounder.setPlacingAhead(m_ports.output.beginStep());
    try {
        step();
    } catch (...) {
        // What the step placed before a field failed is followed to its end all the same.
        stepPlaced();
        throw;
    }
    stepPlaced();
}

void Player::stepPlaced() {
    m_placing = false;
    m_sounder.setPlacingAhead(false);
    const std::optional<std::int64_t> endNs = m_ports.output.endStep();
    const std::int64_t now = steadyNowNs();
    const std::optional<std::int64_t> dueNs = m_ports.output.stepTimerDueNs();
    // A due time that has already passed becomes nullopt, which means the tick may act at once.
    m_nextTickDueNs = dueNs && *dueNs > now ? dueNs : std::nullopt;
    // An output that reports no end, or an end already reached, finishes the step straight away
    // and runs the queued actions now.
    if (!endNs || *endNs <= now) {
        stepHeard();
        return;
    }
    m_stepRunning = true;
    // Rounded up: acting before the end would let a held click in during the character.
    const std::int64_t waitNs = *endNs - now;
    // For example, 1.2 ms left gives a 2 ms timer.
    m_stepEnd->start(int((waitNs + 999'999) / 1'000'000));
}

void Player::stepHeard() {
    m_stepRunning = false;
    // Each action is taken off the queue before it runs. If it starts a new step, m_stepRunning
    // turns true and the loop stops, leaving the rest for that step's end.
    while (!m_stepRunning && !m_whenStepEnds.empty()) {
        std::function<void()> action = std::move(m_whenStepEnds.front());
        m_whenStepEnds.erase(m_whenStepEnds.begin());
        action();
    }
}

void Player::whenStepEnds(std::function<void()> action) {
    // An action given inside a step is queued even though m_stepRunning is still false.
    if (!m_stepRunning && !m_placing) {
        action();
        return;
    }
    m_whenStepEnds.push_back(std::move(action));
}

void Player::start() {
    // Running is set before the step, so a step that ends the text or halts can clear it again.
    m_state.Running = true;
    // A bad field throws from the first step; the live sound is set only once the fields read.
    if (!m_liveSound) {
        try {
            // A field error is swallowed here so that it is thrown by the step itself.
            startLiveSound();
        } catch (const engine::UserError&) {
        }
    }
    runStep([this] { engine::StartPlayback(m_state, ports()); });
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
    // The armed next-character timer is turned off, so a pending tick cannot step again on top of
    // the new start.
    m_ports.timers->setTimerEnabled(engine::StepTimer::Next, false);
    start();
}

void Player::nextTick() {
    // The timer is turned off before the step, which may arm it again for the following character.
    m_ports.timers->setTimerEnabled(engine::StepTimer::Next, false);
    runStep([this] { engine::PlayNext(m_state, ports()); });
    endLiveSoundIfHalted();
}

void Player::repeatTick() {
    m_state.Running = true;
    runStep([this] { engine::PlayNext(m_state, ports()); });
    m_ports.timers->setTimerEnabled(engine::StepTimer::Repeat, false);
    endLiveSoundIfHalted();
}

bool Player::playThrough(const StepDone& stepDone) {
    playFromStart();
    while (true) {
        // stepDone is checked after every step, the first included, and a false result stops the
        // playthrough there.
        if (stepDone && !stepDone()) return false;
        // With real timers this returns after the first step. On the virtual clock it returns once
        // the step arms no next-character timer or leaves the playback halted.
        if (!m_virtualTimers || !m_virtualTimers->fireNext() || !m_state.Running) return true;
        engine::PlayNext(m_state, ports());
        endLiveSoundIfHalted();
    }
}

}  // namespace audio
