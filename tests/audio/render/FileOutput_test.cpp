// Stations keyed into the virtual-clock output, clean and on the band.
#include "audio/render/FileOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "audio/render/BandSink.h"
#include "support/KeyedRuns.h"

// Named: the unity build puts this beside render_test.cpp and its helpers.
namespace file_output_stations {

using audio::StationFist;
using audio::StationKeyer;
using testsupport::KeyedRun;

// One rate is shared by the output and every keyer; the last test shows that a keyer at another
// rate is refused.
constexpr std::int32_t kRate = 8000;

// The tests index the written samples by positions on the output's clock, so the sink must keep
// every sample in order.
struct VectorSink : audio::SampleSink {
    void write(std::span<const std::int16_t> samples) override {
        written.insert(written.end(), samples.begin(), samples.end());
    }
    std::vector<std::int16_t> written;
};

// start is where the caller was queued and end is what queue returned. The checks below find the
// caller's keying within [start, end).
struct Caller {
    const char* text;
    StationFist fist;
    std::shared_ptr<StationKeyer> keyer;
    std::int64_t start = 0;
    std::int64_t end = 0;
};

// Three callers answering one after another, each at its own speed, pitch and strength;
// placed from the output's clock as a window would place them.
std::vector<Caller> placeCallers(audio::FileOutput& output) {
    std::vector<Caller> callers = {
        {"w1aw", StationFist{24.0, 0.0, 120.0, 0.0, 0.0, 1}, nullptr},
        {"g4xyz/p", StationFist{18.0, 12.0, -200.0, -4.0, 0.0, 2}, nullptr},
        {"5nn 14 tu", StationFist{32.0, 0.0, 40.0, 1.0, 0.0, 3}, nullptr},
    };
    // The first caller starts 8000 / 5 = 1600 samples (200 ms) after the output's current
    // position.
    std::int64_t start = output.positionSamples() + kRate / 5;
    for (Caller& caller : callers) {
        caller.keyer = std::make_shared<StationKeyer>(caller.fist, kRate);
        EXPECT_TRUE(output.addStation(caller.keyer));
        caller.start = start;
        caller.end = caller.keyer->queue(caller.text, start);
        // Each next caller starts 8000 / 3 = 2666 samples (integer division) after the previous
        // caller's end.
        start = caller.end + kRate / 3;
    }
    return callers;
}

void expectEachCallerKeyed(const std::vector<std::int16_t>& samples,
                           const std::vector<Caller>& callers) {
    // One edge length, taken from the first keyer, is used to split the whole output into keyed
    // runs.
    const std::int32_t edge = callers.front().keyer->edgeSamples();
    const std::vector<KeyedRun> runs =
        testsupport::keyedRuns(std::span<const std::int16_t>(samples), edge);
    for (const Caller& caller : callers) {
        SCOPED_TRACE(caller.text);
        std::vector<KeyedRun> own;
        for (const KeyedRun& run : runs) {
            // A caller owns the runs that begin inside its range. Its end must come before the
            // next caller's start, or runs would be shared.
            if (run.first >= caller.start && run.first < caller.end) own.push_back(run);
        }
        ASSERT_FALSE(own.empty());
        EXPECT_EQ(own.front().first, caller.start);
        ASSERT_TRUE(own.back().sound);
        // The last run must be sound and end exactly at the sample queue returned.
        EXPECT_EQ(own.back().first + own.back().length, caller.end) << "its last sample heard";
        // The runs are read back as Morse with the keyer's unit and spacing unit, allowing one
        // sample less than an edge, and must match the text's patterns.
        EXPECT_EQ(testsupport::readKeying(own, caller.keyer->unitSamples(),
                                          caller.keyer->spacingUnitSamples(), edge - 1),
                  testsupport::morsePatterns(caller.text));
        EXPECT_TRUE(caller.keyer->finished());
    }
}

TEST(FileOutput, CallersAreKeyedCleanBesideTheTone_EachEndingAtItsSample) {
    VectorSink sink;
    audio::FileOutput output(sink, kRate);
    // The live sound has no band, no soft edges, a 650 Hz tone and an amplitude of 0.4. Each
    // caller's peak below is measured against that amplitude.
    output.setLiveSound(audio::LiveSound{std::nullopt, 0, 650, 0.4f, kRate});
    // Waiting first moves the clock on, so the callers are placed from a position other than zero.
    output.wait(500);
    const std::vector<Caller> callers = placeCallers(output);
    std::int64_t end = callers.back().end;
    // The window waits until the last caller has been heard.
    output.wait(static_cast<std::int32_t>((end - output.positionSamples()) * 1000 / kRate + 200));
    output.flush();
    // The output must have reached the last caller's end before any sample is indexed.
    ASSERT_GE(static_cast<std::int64_t>(sink.written.size()), end);
    expectEachCallerKeyed(sink.written, callers);
    for (const Caller& caller : callers) {
        int peak = 0;
        for (std::int64_t at = caller.start; at < caller.end; ++at)
            peak = std::max(peak, std::abs(int(sink.written[std::size_t(at)])));
        // The expected peak is 0.4 × 10^(dB/20) of full scale: a caller 6 dB down would peak near
        // 0.4 × 0.501 ≈ 0.2, within 0.01.
        EXPECT_NEAR(peak / 32768.0, 0.4 * std::pow(10.0, caller.fist.strengthDb / 20.0), 0.01)
            << caller.text;
    }
}

TEST(FileOutput, CallersOnTheBand_GoThroughItsSink_WithTheirTiming) {
    VectorSink file;
    audio::BandConditions band;
    band.fading = true;  // the learner's tone only: the callers are heard alone
    // The callers' samples pass through the band sink into the file; the check is that their
    // timing survives it.
    audio::BandSink sink(file, band, kRate, 650, 60);
    audio::FileOutput output(sink, kRate);
    output.wait(300);
    const std::vector<Caller> callers = placeCallers(output);
    output.wait(static_cast<std::int32_t>(
        (callers.back().end - output.positionSamples()) * 1000 / kRate + 200));
    output.flush();
    expectEachCallerKeyed(file.written, callers);
}

TEST(FileOutput, StationsBeforeThePlaybacksTone_AreTunedWhenItStarts_AndAnotherRateIsRefused) {
    VectorSink sink;
    audio::FileOutput output(sink, kRate);
    // The station is added and queued at 1000 before any live sound has been set.
    auto keyer = std::make_shared<StationKeyer>(StationFist{20.0, 0.0, 100.0, 0.0, 0.0, 5}, kRate);
    ASSERT_TRUE(output.addStation(keyer));
    const std::int64_t end = keyer->queue("e", 1000);
    output.setLiveSound(audio::LiveSound{std::nullopt, 0, 700, 0.5f, kRate});
    output.wait(500);
    output.flush();
    const auto runs = testsupport::soundingRuns(
        testsupport::keyedRuns(std::span<const std::int16_t>(sink.written), keyer->edgeSamples()));
    // Only the station's single "e" sounds, from its queued sample to the end queue returned.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, 1000);
    EXPECT_EQ(runs[0].first + runs[0].length, end);

    // A keyer at 16000/s against an 8000/s output makes addStation throw instead of returning
    // false.
    EXPECT_THROW(output.addStation(std::make_shared<StationKeyer>(StationFist{}, 16000)),
                 std::invalid_argument);
}

}  // namespace file_output_stations
