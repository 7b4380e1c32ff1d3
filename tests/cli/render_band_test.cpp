// Renderings put on the band by "dravelkine render", measured in the files they leave. The
// band model's own behaviour is band_model_test's; these check what reaches the file.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/Render.h"

namespace {

namespace fs = std::filesystem;

// Every part the command line can switch on, at its strongest.
const std::vector<std::string> kEveryPart = {
    "--snr", "-10", "--bandwidth", "3000", "--qsb",  "30:2", "--flutter", "20",
    "--qrn", "120", "--qrm",       "5",    "--seed", "7",    "--volume",  "100"};

class RenderOnTheBand : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/render_band_test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        std::string text;
        for (int i = 0; i < 8; ++i) text += "paris 73 cq de qrz ";
        write("in.txt", text);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string bytes(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Renders in.txt into output with the options; fails the test unless it succeeds.
    void render(const std::string& output, const std::vector<std::string>& options,
                const std::string& input = "in.txt") {
        QStringList args{QString::fromStdString(path(input)), "-o",
                         QString::fromStdString(path(output))};
        for (const auto& o : options) args << QString::fromStdString(o);
        testing::internal::CaptureStderr();
        const int status = cli::runRender(args);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(status, 0) << err;
    }
    std::vector<std::int16_t> samples(const std::string& name) const {
        SF_INFO info{};
        SNDFILE* file = sf_open(path(name).c_str(), SFM_READ, &info);
        EXPECT_NE(file, nullptr) << name;
        if (file == nullptr) return {};
        std::vector<std::int16_t> out(std::size_t(info.frames));
        EXPECT_EQ(sf_read_short(file, out.data(), info.frames), info.frames);
        sf_close(file);
        return out;
    }

    fs::path dir;
};

TEST_F(RenderOnTheBand, NoPartOn_GivesTheCleanFileByteForByte) {
    render("clean.wav", {});
    const std::string clean = bytes("clean.wav");
    const std::vector<std::vector<std::string>> off = {
        {"--bandwidth", "2000", "--seed", "99"},
        {"--qrm", "3", "--qrm", "0"},
        {"--qrn", "0"},
        {"--qrn", "30", "--qrn", "0", "--qrm", "5", "--qrm", "0"},
    };
    for (const auto& options : off) {
        SCOPED_TRACE(options[0] + " " + options[1]);
        render("off.wav", options);
        EXPECT_TRUE(bytes("off.wav") == clean);
    }
    // "Quiet band" keeps its noise after --qrm 0, so the file must change.
    render("quiet.wav", {"--conditions", "Quiet band", "--qrm", "0"});
    EXPECT_EQ(bytes("quiet.wav").size(), clean.size());
    EXPECT_FALSE(bytes("quiet.wav") == clean);
}

TEST_F(RenderOnTheBand, SameSeedAndSettings_GiveTheSameBytes_InWavAndFlac) {
    for (const std::string format : {"wav", "flac"}) {
        SCOPED_TRACE(format);
        std::vector<std::string> options = kEveryPart;
        render("a." + format, options);
        render("b." + format, options);
        options.back() = "80";  // --volume
        render("c." + format, options);
        const std::string a = bytes("a." + format);
        ASSERT_GT(a.size(), 1000u);
        EXPECT_TRUE(a == bytes("b." + format));
        EXPECT_FALSE(a == bytes("c." + format)) << "the volume must reach the file";

        std::vector<std::string> otherSeed = kEveryPart;
        *std::find(otherSeed.begin(), otherSeed.end(), "7") = "8";
        render("d." + format, otherSeed);
        EXPECT_FALSE(a == bytes("d." + format));
    }
}

// The clean rendering's tones, [start, end) in samples: runs of sound between silences of at
// least a millisecond.
struct Element {
    long start, end;
};
std::vector<Element> elements(const std::vector<std::int16_t>& clean, int sampleRate) {
    std::vector<Element> found;
    const long gap = sampleRate / 1000;
    long silent = gap, last = -1;
    for (long i = 0; i < long(clean.size()); ++i) {
        if (clean[std::size_t(i)] == 0) {
            ++silent;
            continue;
        }
        if (silent >= gap) {
            if (last >= 0) found.back().end = last + 1;
            found.push_back({i, i + 1});
        }
        silent = 0;
        last = i;
    }
    if (last >= 0) found.back().end = last + 1;
    return found;
}

// The lag, within maxLag samples either side, at which band matches clean best over clean's
// samples from first to last (cut to the files).
long bestLag(const std::vector<std::int16_t>& clean, const std::vector<std::int16_t>& band,
             long first, long last, long maxLag) {
    long lag = 0;
    double best = -1e300;
    for (long k = -maxLag; k <= maxLag; ++k) {
        double sum = 0;
        const long from = std::max({first, -k, 0L});
        const long to = std::min({last, long(clean.size()), long(band.size()) - k});
        for (long t = from; t < to; ++t) {
            sum += double(clean[std::size_t(t)]) * band[std::size_t(t + k)];
        }
        if (sum > best) best = sum, lag = k;
    }
    return lag;
}

TEST_F(RenderOnTheBand, ElementStarts_StayOnTheCleanTimeline) {
    constexpr int kRate = 8000;
    render("clean.wav", {"--wpm", "20"});
    const std::vector<std::int16_t> clean = samples("clean.wav");
    const std::vector<Element> keyed = elements(clean, kRate);
    ASSERT_GT(keyed.size(), 300u);

    // Each element against its clean self, 5 ms either side: more than three whole periods
    // of the tone, so a delay of whole periods would show as well as one of a sample. Noise
    // and fading only: flutter, static and other stations can hide an element's edges from
    // the measurement, whatever its timing.
    render("faded.wav", {"--wpm", "20", "--snr", "20", "--qsb", "10:4", "--seed", "3"});
    const std::vector<std::int16_t> faded = samples("faded.wav");
    ASSERT_EQ(faded.size(), clean.size());
    for (const Element& e : keyed) {
        EXPECT_LE(std::abs(bestLag(clean, faded, e.start - 40, e.end + 40, 40)), 1)
            << "element at sample " << e.start;
    }

    // With every part on, the whole rendering.
    std::vector<std::string> options = kEveryPart;
    options.insert(options.end(), {"--wpm", "20"});
    render("band.wav", options);
    const std::vector<std::int16_t> band = samples("band.wav");
    ASSERT_EQ(band.size(), clean.size());
    EXPECT_LE(std::abs(bestLag(clean, band, 0, long(clean.size()), 40)), 1);
}

TEST_F(RenderOnTheBand, NoiseOnly_GivesTheSnrAsked) {
    // Long enough that the noise power in the gaps and at key-down is known to a few percent.
    std::string text;
    for (int i = 0; i < 40; ++i) text += "paris ";
    write("long.txt", text);
    const std::vector<std::int16_t> clean = [&] {
        render("clean.wav", {"--wpm", "20"}, "long.txt");
        return samples("clean.wav");
    }();
    for (const int snrDb : {-10, 0, 10, 20}) {
        SCOPED_TRACE(snrDb);
        render(
            "snr.wav",
            {"--wpm", "20", "--snr", std::to_string(snrDb), "--bandwidth", "3000", "--seed", "5"},
            "long.txt");
        const std::vector<std::int16_t> band = samples("snr.wav");
        ASSERT_EQ(band.size(), clean.size());
        // Key-down: a tone sample within two of this one (its zero crossings stay in);
        // a gap: none within two.
        double down = 0, gap = 0;
        std::size_t downCount = 0, gapCount = 0;
        for (std::size_t i = 2; i + 2 < clean.size(); ++i) {
            const bool keyed = clean[i - 2] != 0 || clean[i - 1] != 0 || clean[i] != 0 ||
                               clean[i + 1] != 0 || clean[i + 2] != 0;
            const double power = double(band[i]) * band[i];
            if (keyed) {
                down += power, ++downCount;
            } else {
                gap += power, ++gapCount;
            }
        }
        ASSERT_GT(downCount, 8000u * 20);
        ASSERT_GT(gapCount, 8000u * 20);
        const double downPower = down / double(downCount), gapPower = gap / double(gapCount);
        const double measuredDb = 10.0 * std::log10((downPower - gapPower) / gapPower);
        EXPECT_NEAR(measuredDb, snrDb, 0.5);
    }
}

TEST_F(RenderOnTheBand, EveryPartOn_NothingClips) {
    for (const std::string snr : {"-10", "40"}) {
        SCOPED_TRACE(snr);
        std::vector<std::string> options = kEveryPart;
        options[1] = snr;
        render("loud.wav", options);
        const std::vector<std::int16_t> band = samples("loud.wav");
        ASSERT_FALSE(band.empty());
        int peak = 0;
        for (const std::int16_t s : band) peak = std::max(peak, std::abs(int(s)));
        EXPECT_LT(peak, 32767);
        EXPECT_GT(peak, 32767 / 4) << "a file this quiet would not show clipping";
    }
}

}  // namespace
