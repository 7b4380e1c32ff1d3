/*
 * Plays a text through a SoundOutput with the same sequence of calls the character sender makes,
 * timed by a single-shot step timer. run() starts a local event loop and queues the first step.
 * Each timer tick calls playNext(), which recomputes the timing and the timer interval and then
 * sends one character. sendChar() waits, arms the timer and sounds the elements. At the end of the
 * text it halts the state and quits the loop.
 */
#include "KeyingHarness.h"

#include <QEventLoop>
#include <chrono>

#include "MorseTable.h"
#include "WaveImage.h"

namespace audio {

KeyingHarness::KeyingHarness(SoundOutput& output, std::string text, Settings settings)
    : m_output(output), m_text(std::move(text)), m_settings(settings) {
    // A precise single-shot timer fires once per arming. Its handler stops it, so isActive() is
    // false again before the next character arms it.
    m_timer1.setSingleShot(true);
    m_timer1.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer1, &QTimer::timeout, [this] {
        m_timer1.stop();
        playNext();
    });
}

std::int64_t KeyingHarness::run() {
    // The time is taken before the event loop starts, so it marks when Run was pressed rather than
    // when the first sound was made.
    const auto runNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    m_state.Running = true;
    m_state.TextLength = std::int32_t(m_text.size());
    QEventLoop loop;
    // m_loop must be set before the queued first step can run, since the last step calls
    // m_loop->quit().
    m_loop = &loop;
    // A zero-delay single shot makes the first step run inside loop.exec(), not before it.
    QTimer::singleShot(0, [this] { playNext(); });
    loop.exec();
    m_loop = nullptr;
    return runNs;
}

void KeyingHarness::playNext() {
    if (!m_state.Running) return;
    m_state.TextLength = std::int32_t(m_text.size());
    // Timing is recomputed at every step from the fixed settings. The interval is set before
    // sendChar() can arm the timer.
    engine::ComputeTiming(m_settings.device, m_settings.wpm, m_settings.spacingWpm, m_state);
    m_timer1.setInterval(engine::StepInterval(m_state));
    sendChar();
}

void KeyingHarness::sendChar() {
    const std::int32_t position = m_state.Position;
    const bool inside = position >= 1 && position <= std::int32_t(m_text.size());
    // Outside 1..size, for example at the starting position 0, the looked-up character is 0.
    const auto c = inside ? static_cast<std::uint8_t>(m_text[std::size_t(position - 1)]) : 0;
    const engine::MorseCode code = engine::MorseTable::Lookup(c);
    auto armTimer1 = [this] {
        // Arming only when inactive starts the interval once per character, at its first gap. The
        // interval therefore runs alongside the elements instead of starting after the last one.
        if (m_timer1.isActive()) return;
        m_timer1.start();
        if (m_settings.announceTimer) m_output.stepTimerStarted(m_timer1.interval());
    };
    switch (code.kind) {
        case engine::MorseKind::WordSpace:
            m_output.wait(m_state.WordGapMs);
            armTimer1();
            break;
        case engine::MorseKind::Pattern:
            m_output.wait(m_state.CharGapMs);
            armTimer1();
            for (std::size_t i = 0; i < code.pattern.size(); ++i) {
                // The element gap comes only between elements; the character gap before the first
                // one stands in its place. For ".-" the calls are: character gap, dot, element
                // gap, dash.
                if (i > 0) m_output.wait(m_state.ElementGapMs);
                soundElement(code.pattern[i] == '.' ? m_state.DotMs : m_state.DashMs);
            }
            break;
        case engine::MorseKind::NotListed:
            m_state.Position = 0;
            m_output.wait(m_state.CharGapMs);
            armTimer1();
            break;
    }
    // At the last character the playback halts and goes back to 0. The increment below then leaves
    // Position at 1, ready for another run.
    if (m_state.Position >= m_state.TextLength) {
        m_state.Running = false;
        m_state.Position = 0;
        m_timer1.stop();
        m_loop->quit();
    }
    m_state.Position += 1;
}

void KeyingHarness::soundElement(std::int32_t durationMs) {
    // A new wave image is built for every element; unlike the element sounder, nothing is kept
    // between tones.
    if (m_settings.device == engine::OutputDevice::SoundCard) {
        m_output.playImage(buildWaveImage(m_settings.toneHz, durationMs, m_settings.amplitude,
                                          m_settings.sampleRate));
    } else {
        m_output.beep(m_settings.toneHz, durationMs);
    }
}

}  // namespace audio
