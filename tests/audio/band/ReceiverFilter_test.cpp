/*
 * Checks the band-pass receiver filter on four bands at three sample rates. Its computed response
 * must be flat inside the band and at least 40 dB down well outside it. Running a real cosine
 * through a copy must give the gain and phase that the response predicts. Frequencies go in as
 * shares of the sample rate, so 450 Hz at 8000/s becomes 0.05625.
 */
#include "audio/band/ReceiverFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Amplitude ratio to decibels: a ratio of 0.01 gives -40.
double db(double ratio) {
    return 20.0 * std::log10(ratio);
}

struct Case {
    int sampleRate;
    double lowHz;
    double highHz;
};
const Case kCases[] = {
    {8000, 450.0, 950.0}, {8000, 650.0, 750.0}, {48000, 100.0, 3100.0}, {22050, 700.0, 1300.0}};

TEST(ReceiverFilter, PassesItsBandFlat_AndStopsWhatLiesWellOutside) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message()
                     << c.lowHz << " to " << c.highHz << " Hz at " << c.sampleRate << "/s");
        audio::ReceiverFilter filter;
        filter.configure(c.lowHz / c.sampleRate, c.highHz / c.sampleRate);
        const double width = c.highHz - c.lowHz;
        // Five points spread across the band: for 450 to 950 Hz they are 500, 600, 700, 800 and
        // 900 Hz.
        for (double share : {0.1, 0.3, 0.5, 0.7, 0.9}) {
            const double hz = c.lowHz + share * width;
            const double gain = db(std::abs(filter.response(hz / c.sampleRate)));
            EXPECT_GE(gain, -1.05) << hz << " Hz";  // two edges of 0.5 dB ripple each
            EXPECT_LE(gain, 0.1) << hz << " Hz";
        }
        // Each edge is steep against its own frequency.
        for (double hz : {c.lowHz * 0.6, c.highHz * 1.5}) {
            // For the 450 to 950 Hz band the two probes are 270 Hz and 1425 Hz.
            EXPECT_LT(db(std::abs(filter.response(hz / c.sampleRate))), -40.0) << hz << " Hz";
        }
    }
}

TEST(ReceiverFilter, RunsASineToTheGainAndPhaseItsResponseGives) {
    for (const Case& c : kCases) {
        audio::ReceiverFilter filter;
        filter.configure(c.lowHz / c.sampleRate, c.highHz / c.sampleRate);
        // One frequency 30% of the way up the band and one 50 Hz above its top edge, e.g. 600 Hz
        // and 1000 Hz.
        for (double hz : {c.lowHz + 0.3 * (c.highHz - c.lowHz), c.highHz + 50.0}) {
            SCOPED_TRACE(testing::Message() << hz << " Hz at " << c.sampleRate << "/s");
            // Each frequency runs through its own copy, so state left by the first sine does not
            // carry into the second, while filter stays unrun and only gives the response.
            audio::ReceiverFilter copy = filter;
            const double w = 2.0 * std::numbers::pi * hz / c.sampleRate;
            // One second of cosine; only its second half is compared, at every 97th sample.
            std::vector<float> x(static_cast<std::size_t>(c.sampleRate));
            for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(std::cos(w * i));
            copy.run(x.data(), x.size());
            const std::complex<double> h = filter.response(hz / c.sampleRate);
            // Past its settling, every sample is the input turned and scaled by the response.
            for (std::size_t i = x.size() / 2; i < x.size(); i += 97) {
                EXPECT_NEAR(x[i], std::abs(h) * std::cos(w * i + std::arg(h)), 2e-3) << i;
            }
        }
    }
}

}  // namespace
