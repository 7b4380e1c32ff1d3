/*
 * Turns a recording of keyed tones into a rhythm measurement. detectTones finds tone spans by
 * demodulating at the tone frequency, and nominalTimeline computes when each tone should sound
 * from the sender's timing. compareRhythm pairs the two by time and condenses the errors through
 * errorStats. countOutsideTones and quietestBetweenTones inspect the sound between the detected
 * tones, and decodeRhythm reads spans back as text. Spans are in seconds and errors in
 * milliseconds.
 */
#include "measure/RhythmAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "audio/WaveImage.h"
#include "engine/MorseTable.h"

namespace audio {

std::int64_t countOutsideTones(std::span<const float> samples, std::int32_t sampleRate,
                               std::span<const ToneSpan> tones, float threshold, double marginS) {
    // A sample counts as inside when it lies within marginS of any tone, with edges rounded
    // outward and clamped to the recording; e.g. at 48000 samples/s, a tone from 1.0 to 1.1 s with
    // a 0.01 s margin marks samples 47520 up to 53279.
    std::vector<bool> inside(samples.size(), false);
    for (const auto& tone : tones) {
        const auto first = std::max<double>(0, std::floor((tone.startS - marginS) * sampleRate));
        const auto last =
            std::min<double>(double(samples.size()), std::ceil((tone.endS + marginS) * sampleRate));
        for (auto k = std::size_t(first); double(k) < last; ++k) inside[k] = true;
    }
    std::int64_t count = 0;
    for (std::size_t k = 0; k < samples.size(); ++k)
        if (!inside[k] && std::abs(samples[k]) > threshold) ++count;
    return count;
}

std::vector<ToneSpan> detectTones(std::span<const float> samples, std::int32_t sampleRate,
                                  double toneHz) {
    std::vector<ToneSpan> tones;
    if (samples.empty() || sampleRate <= 0 || toneHz <= 0) return tones;
    // One period of the tone in samples, at least 2; e.g. 48000 / 600 Hz gives 80.
    const auto window = std::max<std::size_t>(2, std::size_t(std::lround(sampleRate / toneHz)));
    // The mean is subtracted so that a constant offset in the recording adds nothing to the sums.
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
        // Over a full period, a sinusoid of amplitude A sums to A·window/2 against cosine and
        // sine, hence the factor; e.g. amplitude 0.5 over 80 samples sums to 20 and gives 0.5.
        // While k < window the sums cover fewer samples and the envelope ramps up.
        envelope[k] = 2 * std::hypot(sumI, sumQ) / double(window);  // the tone's amplitude
    }
    // Half the loudest tone, but never below what an 8-bit sample step (1/128) could give.
    const double threshold =
        std::max(0.5 * *std::max_element(envelope.begin(), envelope.end()), 0.004);

    // The envelope at k covers samples k−window+1..k, so it reaches half level half a window after
    // an edge; e.g. a tone from sample 1000 with window 80 crosses at 1039, and 1039 − 39 gives
    // back 1000.
    const double shift = 1.0 - double(window) / 2;
    auto crossing = [&](std::size_t k) {
        // Linear interpolation between k−1 and k; the threshold lies between the two values at
        // every crossing, so the difference is never zero.
        const double before = envelope[k - 1], after = envelope[k];
        return double(k - 1) + (threshold - before) / (after - before) + shift;
    };
    // A dip under the threshold shorter than the window is no gap: one period cannot resolve
    // it, and the ringing of a resampled tone's onset makes such dips right at its edge.
    bool inTone = envelope[0] > threshold;
    double start = 0;
    for (std::size_t k = 1; k < envelope.size(); ++k) {
        const bool above = envelope[k] > threshold;
        if (above && !inTone) {
            start = crossing(k);
            // A rise less than a window after the previous tone's end reopens that tone: its start
            // is restored and it is removed, to be pushed again at the next fall.
            if (!tones.empty() && start - tones.back().endS * sampleRate < double(window)) {
                start = tones.back().startS * sampleRate;
                tones.pop_back();
            }
        }
        // Only a fall pushes a tone, so a tone still above the threshold at the last sample is
        // dropped.
        if (!above && inTone) tones.push_back({start / sampleRate, crossing(k) / sampleRate});
        inTone = above;
    }
    return tones;
}

double quietestBetweenTones(std::span<const float> samples, std::int32_t sampleRate,
                            std::span<const ToneSpan> tones, double windowS, double marginS) {
    // Seconds to sample index, truncated and clamped to 0..size.
    const auto index = [&](double s) {
        return std::clamp<std::int64_t>(std::int64_t(s * sampleRate), 0,
                                        std::int64_t(samples.size()));
    };
    const auto window = std::max<std::int64_t>(1, std::int64_t(windowS * sampleRate));
    double quietest = std::numeric_limits<double>::quiet_NaN();
    // Only the gaps between consecutive tones are measured, not the stretches before the first
    // tone or after the last.
    for (std::size_t t = 0; t + 1 < tones.size(); ++t) {
        const std::int64_t to = index(tones[t + 1].startS - marginS);
        // Windows follow each other without overlap, and a remainder shorter than a window is
        // skipped.
        for (std::int64_t at = index(tones[t].endS + marginS); at + window <= to; at += window) {
            double sum = 0;
            for (std::int64_t i = at; i < at + window; ++i)
                sum += double(samples[std::size_t(i)]) * samples[std::size_t(i)];
            const double rms = std::sqrt(sum / double(window));
            // Every comparison with NaN is false, so the first window replaces the initial NaN.
            if (!(rms >= quietest)) quietest = rms;
        }
    }
    return quietest;
}

std::vector<NominalTone> nominalTimeline(std::string_view text, const engine::SenderState& timing,
                                         engine::OutputDevice device, std::int32_t sampleRate,
                                         bool fromPositionZero) {
    const double interval = engine::StepInterval(timing) / 1000.0;
    auto toneLength = [&](std::int32_t ms) {
        // PC-speaker beeps last their exact duration; sound-card tones are rounded to whole
        // samples by sampleCount.
        if (device == engine::OutputDevice::PcSpeaker) return ms / 1000.0;
        return double(sampleCount(ms, sampleRate)) / sampleRate;
    };
    std::vector<NominalTone> tones;
    double stepStart = 0;
    GapKind nextGap = GapKind::None;
    // Position 0 sounds nothing but still spends one character gap and one interval.
    if (fromPositionZero) stepStart = timing.CharGapMs / 1000.0 + interval;
    for (const char c : text) {
        const engine::MorseCode code = engine::MorseTable::Lookup(static_cast<std::uint8_t>(c));
        if (code.kind == engine::MorseKind::NotListed)
            throw std::invalid_argument("character not listed");
        if (code.kind == engine::MorseKind::WordSpace) {
            stepStart += timing.WordGapMs / 1000.0 + interval;
            // Leading spaces leave the first tone's gap as None; after a tone, a space turns the
            // next gap into Word.
            if (nextGap != GapKind::None) nextGap = GapKind::Word;
            continue;
        }
        // Every character waits a character gap before its first element.
        const double armed = stepStart + timing.CharGapMs / 1000.0;
        double at = armed;
        for (std::size_t i = 0; i < code.pattern.size(); ++i) {
            if (i > 0) at += timing.ElementGapMs / 1000.0;
            // Any element other than '.' takes the dash length.
            const double length = toneLength(code.pattern[i] == '.' ? timing.DotMs : timing.DashMs);
            // Only the first element of a character takes nextGap: None for the very first tone,
            // Char after a character, Word after a space.
            tones.push_back({{at, at + length}, i > 0 ? GapKind::Element : nextGap});
            at += length;
        }
        nextGap = GapKind::Char;
        // The next step starts when the character ends or when the interval runs out, whichever is
        // later; e.g. with a 150 ms character gap, a 75 ms interval and one 50 ms dot from step 0,
        // armed is 0.15 s, at is 0.2 s and the next step starts at 0.225 s.
        stepStart = armed + std::max(at - armed, interval);
    }
    return tones;
}

ErrorStats errorStats(std::span<const double> errorsMs) {
    // Empty input gives count 0 and all other fields zero; the deviation divides by n
    // (population), not n−1.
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

namespace {

// Whether detected tone k taken as nominal tone j makes the next few tones line up too.
bool followsFrom(std::span<const ToneSpan> detected, std::span<const NominalTone> nominal,
                 std::size_t k, std::size_t j, double toleranceS) {
    constexpr std::size_t kLook = 4;
    // Four tones must remain on both sides, so in the last three tones no new offset is ever
    // picked up.
    if (j + kLook > nominal.size() || k + kLook > detected.size()) return false;
    const double offsetS = detected[k].startS - nominal[j].span.startS;
    for (std::size_t i = 1; i < kLook; ++i) {
        const double error = detected[k + i].startS - (nominal[j + i].span.startS + offsetS);
        if (std::abs(error) > toleranceS) return false;
    }
    return true;
}

// For each nominal tone, the index of the detected tone paired with it, or -1.
std::vector<int> pairByTime(std::span<const ToneSpan> detected,
                            std::span<const NominalTone> nominal, double toleranceS,
                            double offsetS) {
    std::vector<int> pairs(nominal.size(), -1);
    std::size_t next = 0;
    for (std::size_t j = 0; j < nominal.size(); ++j) {
        const double expected = nominal[j].span.startS + offsetS;
        while (next < detected.size() && detected[next].startS < expected - toleranceS) ++next;
        std::size_t best = next;
        // Nearest start within the tolerance; on a tie the earlier tone is kept.
        for (std::size_t k = next;
             k < detected.size() && detected[k].startS <= expected + toleranceS; ++k) {
            if (std::abs(detected[k].startS - expected) <
                std::abs(detected[best].startS - expected))
                best = k;
        }
        // The best < size test covers next having run off the end; when next itself starts too
        // late, no tone is within the tolerance.
        if (best < detected.size() && std::abs(detected[best].startS - expected) <= toleranceS) {
            pairs[j] = int(best);
            // The offset is taken from each new pair, so later expectations follow gradual drift.
            offsetS = detected[best].startS - nominal[j].span.startS;
            next = best + 1;
        } else if (next < detected.size() && followsFrom(detected, nominal, next, j, toleranceS)) {
            // The sound moved as a whole (a lost stretch, say): pick it up where it went.
            pairs[j] = int(next);
            offsetS = detected[next].startS - nominal[j].span.startS;
            ++next;
        }
    }
    return pairs;
}

}  // namespace

RhythmReport compareRhythm(std::span<const ToneSpan> detected,
                           std::span<const NominalTone> nominal) {
    RhythmReport report;
    report.expected = int(nominal.size());
    report.detected = int(detected.size());
    if (detected.empty() || nominal.empty()) {
        report.missing = report.expected;
        report.spurious = report.detected;
        return report;
    }
    // The tolerance is half the shortest nominal tone or gap between consecutive tones, at least
    // 0.5 ms; e.g. 60 ms dots and 60 ms element gaps give 30 ms.
    double shortestS = std::numeric_limits<double>::max();
    for (std::size_t j = 0; j < nominal.size(); ++j) {
        shortestS = std::min(shortestS, nominal[j].span.endS - nominal[j].span.startS);
        if (j > 0)
            shortestS = std::min(shortestS, nominal[j].span.startS - nominal[j - 1].span.endS);
    }
    const double toleranceS = std::max(shortestS, 1e-3) / 2;

    // The recording starts at an unknown moment: try the first few tones on either side as the
    // same tone and keep the offset that pairs the most.
    std::vector<int> pairs;
    int bestCount = -1;
    const std::size_t tries = 4;
    // Up to 4 × 4 = 16 starting offsets; because the test is strictly greater, the first of
    // equally good offsets wins. With both inputs non-empty the first try always beats −1, so
    // pairs holds one entry per nominal tone.
    for (std::size_t k = 0; k < std::min(tries, detected.size()); ++k) {
        for (std::size_t j = 0; j < std::min(tries, nominal.size()); ++j) {
            auto candidate = pairByTime(detected, nominal, toleranceS,
                                        detected[k].startS - nominal[j].span.startS);
            const int count = int(
                std::count_if(candidate.begin(), candidate.end(), [](int p) { return p >= 0; }));
            if (count > bestCount) bestCount = count, pairs = std::move(candidate);
        }
    }

    // gaps is indexed by GapKind; gaps[0] (None) is never reported.
    std::vector<double> tones, gaps[4];
    int first = -1, last = -1;
    for (std::size_t j = 0; j < nominal.size(); ++j) {
        if (pairs[j] < 0) continue;
        const ToneSpan& got = detected[std::size_t(pairs[j])];
        const ToneSpan& want = nominal[j].span;
        // Positive means the detected tone lasted longer than nominal.
        tones.push_back(1000 * ((got.endS - got.startS) - (want.endS - want.startS)));
        if (first < 0) first = int(j);
        last = int(j);
        PairedTone entry{int(j), want.startS, tones.back(), std::nan(""), nominal[j].gapBefore};
        // A gap error needs both the tone and the one before it paired.
        if (j > 0 && pairs[j - 1] >= 0) {
            const double gotGap = got.startS - detected[std::size_t(pairs[j - 1])].endS;
            const double wantGap = want.startS - nominal[j - 1].span.endS;
            entry.gapMs = 1000 * (gotGap - wantGap);
            gaps[int(nominal[j].gapBefore)].push_back(entry.gapMs);
        }
        report.paired.push_back(entry);
    }
    report.matched = int(tones.size());
    report.spurious = report.detected - report.matched;
    report.missing = report.expected - report.matched;
    report.tones = errorStats(tones);
    report.elementGaps = errorStats(gaps[int(GapKind::Element)]);
    report.charGaps = errorStats(gaps[int(GapKind::Char)]);
    report.wordGaps = errorStats(gaps[int(GapKind::Word)]);
    // Starts are measured against the first paired tone, which contributes a 0; e.g. a first pair
    // detected at 2.000 s for nominal 0.3 s and a later one at 2.510 s for 0.8 s gives (0.510 −
    // 0.500) × 1000 = 10 ms.
    if (first >= 0) {
        const auto at = [&](int j) { return detected[std::size_t(pairs[std::size_t(j)])].startS; };
        report.firstMatchS = at(first);
        std::vector<double> starts;
        for (const PairedTone& tone : report.paired) {
            starts.push_back(1000 * ((at(tone.index) - at(first)) -
                                     (tone.nominalS - nominal[std::size_t(first)].span.startS)));
        }
        report.starts = errorStats(starts);
        report.lastToneDriftMs =
            1000 * ((at(last) - at(first)) - (nominal[std::size_t(last)].span.startS -
                                              nominal[std::size_t(first)].span.startS));
    }
    return report;
}

std::string decodeRhythm(std::span<const ToneSpan> tones, double dotS, double charGapS) {
    std::string text, pattern;
    // A linear search of the table's pattern entries; the first match gives the character.
    auto flush = [&] {
        if (pattern.empty()) return;
        char found = '?';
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
            // The character is flushed before the space is added, so the space falls between
            // characters; a gap of two character gaps or more is always also at least two dots
            // only if charGapS ≥ dotS.
            if (gap >= 2 * dotS) flush();
            if (gap >= 2 * charGapS) text += ' ';
        }
        // e.g. with dotS 0.06, a 0.1 s tone reads as a dot (under 0.12 s) and a 0.18 s tone as a
        // dash.
        pattern += tones[i].endS - tones[i].startS < 2 * dotS ? '.' : '-';
    }
    flush();
    return text;
}

}  // namespace audio
