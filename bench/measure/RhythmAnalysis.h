#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/SenderState.h"
#include "engine/Timing.h"

namespace audio {

/// A tone found in a recording or expected by the timeline [s].
struct ToneSpan {
    double startS = 0;
    double endS = 0;
};

/// Finds the tones of toneHz in a mono recording at sampleRate [samples/s]: the signal is
/// demodulated at toneHz over one period, and each tone's start and end are where that
/// envelope crosses half the loudest tone's level, corrected by half the window. Signals
/// weaker than 1/250 of full scale are not tones.
std::vector<ToneSpan> detectTones(std::span<const float> samples, std::int32_t sampleRate,
                                  double toneHz);

/// Samples of a recording at sampleRate that lie more than marginS outside every tone and
/// whose magnitude exceeds threshold (full scale 1): anything heard besides the keying, such
/// as a stream padded with a non-silent value or a click.
std::int64_t countOutsideTones(std::span<const float> samples, std::int32_t sampleRate,
                               std::span<const ToneSpan> tones, float threshold, double marginS);

/// The lowest RMS of the windows of windowS that fit in the gaps between consecutive tones,
/// marginS clear of each (a band's noise running through the gaps shows none near 0); NaN
/// when no window fits.
double quietestBetweenTones(std::span<const float> samples, std::int32_t sampleRate,
                            std::span<const ToneSpan> tones, double windowS, double marginS);

/// What separates a tone from the one before it.
enum class GapKind { None, Element, Char, Word };

struct NominalTone {
    ToneSpan span;  ///< seconds after Run
    GapKind gapBefore = GapKind::None;
};

/// The tones a playback of text (Windows-1252, listed characters and spaces) should give,
/// counted from Run: the character sender's waits and elements, with the step timer of
/// CharGapMs / 2 armed after each gap and the next step starting when it fires. With
/// fromPositionZero the first step reads position 0 (nothing sounded, one character gap).
/// Sound-card tones last n / sampleRate seconds, n = sampleCount(duration, sampleRate);
/// beeps their duration. Throws std::invalid_argument for a character not listed.
std::vector<NominalTone> nominalTimeline(std::string_view text, const engine::SenderState& timing,
                                         engine::OutputDevice device, std::int32_t sampleRate,
                                         bool fromPositionZero);

/// Count, mean, standard deviation and largest absolute value of a set of errors [ms].
struct ErrorStats {
    int count = 0;
    double meanMs = 0;
    double sdMs = 0;
    double maxAbsMs = 0;
};
ErrorStats errorStats(std::span<const double> errorsMs);

/// One paired tone's errors [ms]; gapMs is NaN where the tone before it was not paired.
struct PairedTone {
    int index = 0;        ///< in the nominal timeline
    double nominalS = 0;  ///< nominal start after Run [s]
    double toneMs = 0;
    double gapMs = 0;
    GapKind gapBefore = GapKind::None;
};

struct RhythmReport {
    int expected = 0;
    int detected = 0;
    int matched = 0;   ///< detected tones paired with a nominal one
    int spurious = 0;  ///< detected tones that belong to no nominal one
    int missing = 0;   ///< nominal tones that nothing was detected for
    ErrorStats tones, elementGaps, charGaps, wordGaps;
    /// Each paired tone's start against the first paired one's, less nominal: where the
    /// elements start on the timeline, the constant delay taken out.
    ErrorStats starts;
    double lastToneDriftMs = 0;  ///< last matched tone's start against the first, less nominal
    double firstMatchS = 0;      ///< detected start of the first matched tone [s]
    std::vector<PairedTone> paired;
};

/// Pairs detected tones with nominal ones by time, not by index: after the best common offset
/// of the first tones, each nominal tone takes the detected tone starting nearest its expected
/// moment (following the offset of the pair before it, so slow drift is followed), within half
/// the shortest nominal tone or gap. The others count as spurious or missing and do not upset
/// the pairs after them. Tones are compared where paired, gaps where both tones around them
/// are paired.
RhythmReport compareRhythm(std::span<const ToneSpan> detected,
                           std::span<const NominalTone> nominal);

/// Reads tones back as text: a tone under two dots is a dot; a gap under two dots joins
/// elements, under two character gaps characters, and a longer one holds a word space.
/// Unknown patterns read as '?'.
std::string decodeRhythm(std::span<const ToneSpan> tones, double dotS, double charGapS);

}  // namespace audio
