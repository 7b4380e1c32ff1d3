/*
 * Records sound and speech calls as a timeline and keeps a virtual elapsed time that tones, beeps
 * and waits advance and speech does not. That time gives the heard end of the last tone on an
 * optional audio clock. With placesAhead, it also gives each step's end and its timer's due time
 * on the steady clock. Each output call runs the hook first, and then record() stores the event
 * and advances the time.
 */
#include "support/RecordingOutput.h"

#include <algorithm>
#include <chrono>

#include "audio/WaveImage.h"
#include "audio/output/PcmImage.h"
#include "engine/UserError.h"

namespace testsupport {

TimelineEvent TimelineEvent::wait(std::int32_t ms) {
    TimelineEvent event;
    event.kind = Kind::Wait;
    event.durationMs = ms;
    return event;
}

TimelineEvent TimelineEvent::tone(std::int32_t frequencyHz, std::int32_t durationMs,
                                  std::int32_t amplitude, std::int32_t sampleRate) {
    TimelineEvent event;
    event.kind = Kind::Tone;
    event.image = audio::buildWaveImage(frequencyHz, durationMs,
                                        static_cast<std::uint8_t>(amplitude), sampleRate);
    return event;
}

TimelineEvent TimelineEvent::beep(std::int32_t frequencyHz, std::int32_t durationMs) {
    TimelineEvent event;
    event.kind = Kind::Beep;
    event.frequencyHz = frequencyHz;
    event.durationMs = durationMs;
    return event;
}

TimelineEvent TimelineEvent::speech(std::string text) {
    TimelineEvent event;
    event.kind = Kind::Speech;
    event.text = std::move(text);
    return event;
}

void PrintTo(const TimelineEvent& event, std::ostream* out) {
    switch (event.kind) {
        case TimelineEvent::Kind::Wait:
            *out << "wait(" << event.durationMs << " ms)";
            break;
        case TimelineEvent::Kind::Beep:
            *out << "beep(" << event.frequencyHz << " Hz, " << event.durationMs << " ms)";
            break;
        case TimelineEvent::Kind::Speech:
            *out << "speech(\"" << event.text << "\")";
            break;
        case TimelineEvent::Kind::Tone: {
            const auto& image = event.image;
            // Images under 46 bytes print as malformed. Otherwise the fields at offsets 24 and 42
            // are read as little-endian 32-bit values and printed as rate and sample count.
            if (image.size() < 46) {
                *out << "tone(malformed image of " << image.size() << " bytes)";
                break;
            }
            auto field = [&](std::size_t at) {
                return image[at] | image[at + 1] << 8 | image[at + 2] << 16 | image[at + 3] << 24;
            };
            // Peak is the largest byte after offset 46 minus 127. For example, a largest byte of
            // 200 prints 73, and an image with nothing after offset 46 prints 0.
            const auto peak = image.size() > 46 ? *std::max_element(image.begin() + 46, image.end())
                                                : std::uint8_t{127};
            *out << "tone(rate " << field(24) << ", " << field(42) << " samples, peak "
                 << peak - 127 << ")";
            break;
        }
    }
}

void RecordingOutput::record(TimelineEvent event) {
    switch (event.kind) {
        case TimelineEvent::Kind::Tone:
            // A tone adds its sample count at its sample rate. An image that fails to parse adds
            // nothing but still sets the tone end.
            if (const auto pcm = audio::parsePcmImage(event.image)) {
                m_elapsedNs +=
                    audio::durationNs(std::int64_t(pcm->samples.size()), pcm->sampleRate);
            }
            m_toneEndNs = m_elapsedNs;
            break;
        case TimelineEvent::Kind::Beep:
            // Negative durations count as zero; a 250 ms beep adds 250'000'000 ns.
            m_elapsedNs += std::int64_t{std::max(event.durationMs, 0)} * 1'000'000;
            m_toneEndNs = m_elapsedNs;
            break;
        case TimelineEvent::Kind::Wait:
            m_elapsedNs += std::int64_t{std::max(event.durationMs, 0)} * 1'000'000;
            break;
        case TimelineEvent::Kind::Speech:
            break;
    }
    timeline.push_back(std::move(event));
}

std::optional<std::int64_t> RecordingOutput::lastToneHeardEndNs() const {
    // Example: origin 1'000, tone end 500'000'000 and latency 20'000'000 give 520'001'000 ns.
    if (!audioClock || !m_toneEndNs) return std::nullopt;
    return clockOriginNs + *m_toneEndNs + latencyNs;
}

void RecordingOutput::playImage(std::span<const std::uint8_t> image) {
    // The hook runs before recording, so it sees the timeline without this call.
    if (m_hook) m_hook();
    TimelineEvent event;
    event.kind = TimelineEvent::Kind::Tone;
    event.image.assign(image.begin(), image.end());
    record(std::move(event));
}

void RecordingOutput::beep(std::int32_t frequencyHz, std::int32_t durationMs) {
    if (m_hook) m_hook();
    record(TimelineEvent::beep(frequencyHz, durationMs));
}

void RecordingOutput::wait(std::int32_t durationMs) {
    if (m_hook) m_hook();
    record(TimelineEvent::wait(durationMs));
}

namespace {
std::int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

// The step starts now, or at the previous step's end if that is later, so steps queue up. For
// example, with the previous end at 5 s and now at 4 s, the step starts at 5 s.
bool RecordingOutput::beginStep() {
    if (!placesAhead) return false;
    m_stepStartNs = std::max(steadyNowNs(), m_stepEndNs);
    m_stepElapsedStartNs = m_elapsedNs;
    return true;
}

// Start plus the virtual time recorded since beginStep; for example, a 5 s start with 300 ms
// recorded ends at 5.3 s.
std::optional<std::int64_t> RecordingOutput::endStep() {
    if (!placesAhead) return std::nullopt;
    m_stepEndNs = m_stepStartNs + (m_elapsedNs - m_stepElapsedStartNs);
    return m_stepEndNs;
}

// Start, plus the time recorded in the step so far, plus the interval; for example, 5 s + 100 ms +
// 50 ms gives 5.15 s.
void RecordingOutput::stepTimerStarted(std::int32_t intervalMs) {
    if (!placesAhead) return;
    m_dueNs =
        m_stepStartNs + (m_elapsedNs - m_stepElapsedStartNs) + std::int64_t{intervalMs} * 1'000'000;
}

std::optional<std::int64_t> RecordingOutput::stepTimerDueNs() const {
    return placesAhead ? m_dueNs : std::nullopt;
}

void RecordingOutput::speak(std::string_view text) {
    if (m_hook) m_hook();
    // The failure is thrown after the hook runs and before recording, so a failed speak leaves no
    // event.
    if (!m_speechFailure.empty()) throw engine::UserError(m_speechFailure);
    record(TimelineEvent::speech(std::string(text)));
}

}  // namespace testsupport
