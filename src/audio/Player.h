#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "audio/ElementSounder.h"
#include "audio/band/BandSettings.h"
#include "audio/output/SoundOutput.h"
#include "audio/output/Speech.h"
#include "engine/KeyingPorts.h"
#include "engine/SenderState.h"

class QTimer;

namespace audio {

/// Plays a practice text: owns the sender state, the element sounder and, when given no
/// timers, a step timer on a virtual clock. A window passes its own ports (its fields, monitor
/// and timers, whose ticks call nextTick() and repeatTick()); a command or a test passes
/// numbers (engine::FixedSettings) and plays the text through at once. Every port outlives the
/// player. Given band settings, it hands the output their live sound while a playback runs.
/// With a window's timers a step does not block: the output places its tones and waits ahead,
/// and the step runs on until the last of them has been heard (stepRunning()); the window
/// holds its own input and timers meanwhile, and acts on the next-character timer's tick not
/// before nextTickDueNs(). UI thread only.
class Player {
public:
    struct Ports {
        engine::PracticeTextView& text;
        const engine::SendSettings& settings;
        engine::Monitor& monitor;
        engine::StepTimers* timers;  ///< nullptr: a virtual clock (see playThrough)
        SoundOutput& output;
        Speech& speech;
        SounderUi& ui;
        /// Read as each playback starts; nullptr: a clean tone.
        const BandSettings* band = nullptr;
    };

    explicit Player(const Ports& ports);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    engine::SenderState& state() { return m_state; }
    const engine::SenderState& state() const { return m_state; }

    /// Follows every playback from now on; listener outlives the player or is removed first.
    /// Listeners hear each event in the order they were added.
    void addRecordListener(engine::KeyingRecord& listener);
    void removeRecordListener(engine::KeyingRecord& listener);

    /// "Run": goes on from Position with one step; a reading at the first character starts a
    /// new record.
    void start();
    /// "Pause": halts after the current character; the fields are enabled again.
    void pause();
    /// "Stop": halts and goes back to the first character; the record ends.
    void stop();
    /// Plays the text from its first character: the next-character timer off, then start().
    void playFromStart();
    /// The next-character timer's tick: the timer off, then the next step.
    void nextTick();
    /// The repeat timer's tick: the text goes on from its start, then the timer is off.
    void repeatTick();

    /// True from a step's start until the last segment it placed has been heard (the moment a
    /// blocking output would have returned); always false on a virtual clock.
    bool stepRunning() const { return m_stepRunning; }
    /// Runs action once the running step has been heard to its end, at once when none runs;
    /// given from inside a step (a record listener, say), at the end of that step. Actions run
    /// in the order they were given; one that starts a step leaves the rest for the end of
    /// that one.
    void whenStepEnds(std::function<void()> action);
    /// When the next-character timer of the last step falls due [ns on
    /// std::chrono::steady_clock]: its tick starts the next character no earlier, so that the
    /// gap is the one a blocking step would have left. nullopt: at once.
    std::optional<std::int64_t> nextTickDueNs() const { return m_nextTickDueNs; }

    /// Called after every step; false stops the playback there.
    using StepDone = std::function<bool()>;
    /// On the virtual clock: plays the text from its first character to its end, each tick of
    /// the next-character timer due as the step before it returns (the output places it where
    /// the timer was due). False when stepDone stopped it.
    bool playThrough(const StepDone& stepDone = {});

private:
    class Listeners;
    class VirtualTimers;

    engine::KeyingPorts ports();
    /// Runs one step of the keying; with real timers, placed ahead and followed to its end.
    template <typename Step>
    void runStep(Step&& step);
    void stepPlaced();
    void stepHeard();
    /// Tells the output how this playback sounds as it starts, and that it halted after it.
    void startLiveSound();
    void endLiveSoundIfHalted();

    Ports m_ports;
    engine::SenderState m_state;
    ElementSounder m_sounder;
    std::unique_ptr<VirtualTimers> m_virtualTimers;
    std::unique_ptr<Listeners> m_listeners;
    bool m_liveSound = false;  // the output was given a live sound that has not ended
    bool m_stepRunning = false;
    bool m_placing = false;  // inside a step, before its end is known
    std::optional<std::int64_t> m_nextTickDueNs;
    std::vector<std::function<void()>> m_whenStepEnds;
    std::unique_ptr<QTimer> m_stepEnd;  // single shot at the heard end of the running step
};

/// A monitor that shows nothing: for a player without a window.
class NoMonitor : public engine::Monitor {
public:
    void setCountText(const std::string&) override {}
    void setPositionText(const std::string&) override {}
    void showCharacter(std::uint8_t) override {}
    void setPracticeTextHidden(bool) override {}
    void setSettingsEnabled(bool) override {}
};

}  // namespace audio
