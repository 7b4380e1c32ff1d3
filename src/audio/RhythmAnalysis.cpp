/*
 * Checks the timing of keyed Morse audio against what the timing settings call for. detectTones
 * finds where a tone of one frequency starts and ends in a float signal. nominalTimeline works
 * out, from text and SenderState durations, where each tone should lie and which kind of gap comes
 * before it. compareRhythm pairs the two lists by index and sums up the errors per gap kind with
 * errorStats. decodeRhythm turns a tone list back into text using only length thresholds.
 */
#include "RhythmAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "MorseTable.h"
#include "WaveImage.h"

namespace audio {

std::vector<ToneSpan> detectTones(std::span<const float> samples, std::int32_t sampleRate,
                                  double toneHz) {
    std::vector<ToneSpan> tones;
    if (samples.empty() || sampleRate <= 0 || toneHz <= 0) return tones;
    // The window is one tone period in whole samples, at least 2: 8000 samples/s at 750 Hz gives
    // round(10.67) = 11.
    const auto window = std::max<std::size_t>(2, std::size_t(std::lround(sampleRate / toneHz)));
    double mean = 0;
    for (float x : samples) mean += x;
    mean /= double(samples.size());

    // Sliding sums of the signal against cosine and sine of the tone over one period: their
    // magnitude grows linearly while a tone enters the window, so half level marks its edge.
    const double step = 2 * std::numbers::pi * toneHz / sampleRate;
    std::vector<double> in(samples.size()), quad(samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
        in[k] = (samples[k] - mean) * std::cos(step * double(k));
        quad[k] = (samples[k] - mean) * std::sin(step * double(k));
    }
    std::vector<double> envelope(samples.size());
    double sumI = 0, sumQ = 0;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        sumI += in[k];
        sumQ += quad[k];
        if (k >= window) {
            sumI -= in[k - window];
            sumQ -= quad[k - window];
        }
        // For a steady sine of amplitude A that fills the window, the sums reach about A x window
        // / 2, so doubling and dividing by the window gives A back.
        envelope[k] = 2 * std::hypot(sumI, sumQ) / double(window);  // the tone's amplitude
    }
    // Half the loudest tone, but never below what an 8-bit sample step (1/128) could give.
    const double threshold =
        std::max(0.5 * *std::max_element(envelope.begin(), envelope.end()), 0.004);

    // The sums reach half level about half a window after the edge enters, so crossings are moved
    // back by window / 2 less one sample: with a window of 11, by 4.5 samples.
    const double shift = 1.0 - double(window) / 2;
    auto crossing = [&](std::size_t k) {
        const double before = envelope[k - 1], after = envelope[k];
        // Linear interpolation between the two samples that straddle the threshold: before 0.2,
        // after 0.6 and threshold 0.4 give k - 1 + 0.5, before the shift.
        return double(k - 1) + (threshold - before) / (after - before) + shift;
    };
    // A tone already above the threshold at sample 0 starts at 0. A tone still above it at the
    // last sample is never pushed.
    bool inTone = envelope[0] > threshold;
    double start = 0;
    for (std::size_t k = 1; k < envelope.size(); ++k) {
        const bool above = envelope[k] > threshold;
        if (above && !inTone) start = crossing(k);
        if (!above && inTone) tones.push_back({start / sampleRate, crossing(k) / sampleRate});
        inTone = above;
    }
    return tones;
}

std::vector<NominalTone> nominalTimeline(std::string_view text, const engine::SenderState& timing,
                                         engine::OutputDevice device, std::int32_t sampleRate,
                                         bool fromPositionZero) {
    // The step interval from SenderState, in seconds like every time here.
    const double interval = engine::StepInterval(timing) / 1000.0;
    auto toneLength = [&](std::int32_t ms) {
        // PC speaker tones keep their exact milliseconds. Other devices round to whole samples
        // through sampleCount at sampleRate.
        if (device == engine::OutputDevice::PcSpeaker) return ms / 1000.0;
        return double(sampleCount(ms, sampleRate)) / sampleRate;
    };
    std::vector<NominalTone> tones;
    double stepStart = 0;
    GapKind nextGap = GapKind::None;
    // When starting from position zero, the first step begins one character gap plus one interval
    // late.
    if (fromPositionZero) stepStart = timing.CharGapMs / 1000.0 + interval;
    for (const char c : text) {
        const engine::MorseCode code = engine::MorseTable::Lookup(static_cast<std::uint8_t>(c));
        if (code.kind == engine::MorseKind::NotListed)
            throw std::invalid_argument("character not listed");
        // A word space takes a whole step. It makes the next tone's gap a Word gap only if a
        // character came before it, so leading spaces leave None.
        if (code.kind == engine::MorseKind::WordSpace) {
            stepStart += timing.WordGapMs / 1000.0 + interval;
            if (nextGap != GapKind::None) nextGap = GapKind::Word;
            continue;
        }
        const double armed = stepStart + timing.CharGapMs / 1000.0;
        double at = armed;
        for (std::size_t i = 0; i < code.pattern.size(); ++i) {
            if (i > 0) at += timing.ElementGapMs / 1000.0;
            const double length = toneLength(code.pattern[i] == '.' ? timing.DotMs : timing.DashMs);
            tones.push_back({{at, at + length}, i > 0 ? GapKind::Element : nextGap});
            at += length;
        }
        nextGap = GapKind::Char;
        // The next step starts at the armed time plus the longer of the character's keyed length
        // and the interval. With an interval of 0.1 s and a character lasting 0.3 s, it starts 0.3
        // s after armed.
        stepStart = armed + std::max(at - armed, interval);
    }
    return tones;
}

// Gives the mean, the largest absolute value and the population standard deviation, dividing by n
// rather than n - 1. An empty span sets only count, to 0.
ErrorStats errorStats(std::span<const double> errorsMs) {
    ErrorStats stats;
    stats.count = int(errorsMs.size());
    if (errorsMs.empty()) return stats;
    for (double e : errorsMs) {
        stats.meanMs += e;
        stats.maxAbsMs = std::max(stats.maxAbsMs, std::abs(e));
    }
    stats.meanMs /= double(errorsMs.size());
    for (double e : errorsMs) stats.sdMs += (e - stats.meanMs) * (e - stats.meanMs);
    stats.sdMs = std::sqrt(stats.sdMs / double(errorsMs.size()));
    return stats;
}

RhythmReport compareRhythm(std::span<const ToneSpan> detected,
                           std::span<const NominalTone> nominal) {
    RhythmReport report;
    report.expected = int(nominal.size());
    report.detected = int(detected.size());
    // Tones are paired by index only: extra tones on either side are ignored, and one missed or
    // extra tone offsets every pair after it.
    const std::size_t n = std::min(detected.size(), nominal.size());
    std::vector<double> tones, gaps[4];
    for (std::size_t i = 0; i < n; ++i) {
        const ToneSpan& got = detected[i];
        const ToneSpan& want = nominal[i].span;
        tones.push_back(1000 * ((got.endS - got.startS) - (want.endS - want.startS)));
        if (i == 0) continue;
        const double gotGap = got.startS - detected[i - 1].endS;
        const double wantGap = want.startS - nominal[i - 1].span.endS;
        // Each gap error is filed under the kind of gap the nominal timeline expects. Gaps of kind
        // None, before the first keyed tone, are never reported.
        gaps[int(nominal[i].gapBefore)].push_back(1000 * (gotGap - wantGap));
    }
    report.tones = errorStats(tones);
    report.elementGaps = errorStats(gaps[int(GapKind::Element)]);
    report.charGaps = errorStats(gaps[int(GapKind::Char)]);
    report.wordGaps = errorStats(gaps[int(GapKind::Word)]);
    // Drift is how far the last paired tone's start has moved relative to the first one, compared
    // with the nominal spacing.
    if (n > 0) {
        report.lastToneDriftMs = 1000 * ((detected[n - 1].startS - detected[0].startS) -
                                         (nominal[n - 1].span.startS - nominal[0].span.startS));
    }
    return report;
}

// A gap of at least 2 x dotS ends a character, and a gap of at least 2 x charGapS also adds a
// space. With dotS 0.1 and charGapS 0.3, a 0.65 s gap does both. A tone shorter than 2 x dotS
// counts as a dot.
std::string decodeRhythm(std::span<const ToneSpan> tones, double dotS, double charGapS) {
    std::string text, pattern;
    auto flush = [&] {
        if (pattern.empty()) return;
        char found = '?';
        // The first Pattern entry that matches wins. A pattern with no match gives '?'.
        for (const auto& entry : engine::MorseTable::Entries()) {
            if (entry.morse.kind == engine::MorseKind::Pattern && entry.morse.pattern == pattern) {
                found = char(entry.code);
                break;
            }
        }
        text += found;
        pattern.clear();
    };
    for (std::size_t i = 0; i < tones.size(); ++i) {
        if (i > 0) {
            const double gap = tones[i].startS - tones[i - 1].endS;
            if (gap >= 2 * dotS) flush();
            if (gap >= 2 * charGapS) text += ' ';
        }
        pattern += tones[i].endS - tones[i].startS < 2 * dotS ? '.' : '-';
    }
    flush();
    return text;
}

}  // namespace audio
