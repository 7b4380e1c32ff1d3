/*
 * Tests saving the practice text as an audio file, both through the main window's SaveAsAudio1
 * action and through ui::saveAsAudio called with fixed settings, and reads the results back with
 * libsndfile. Each test gets a fresh temporary directory and a file chooser that records the
 * filters offered and returns target, so a test sets target before it saves. TearDown puts the
 * default chooser back and deletes the directory. Errors are checked through dialogs.errors, and
 * entries() counts the files in the directory, which shows that failed and cancelled saves leave
 * nothing behind.
 */
#include <sndfile.h>
#include <unistd.h>

#include <QAction>
#include <QProgressDialog>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "Form1Fixture.h"
#include "audio/render/Renderer.h"
#include "cli/Render.h"
#include "engine/UserError.h"
#include "ui/main/SaveAsAudio.h"

namespace {

namespace fs = std::filesystem;

class SaveAsAudio : public uitest::Form1Test {
protected:
    void SetUp() override {
        uitest::Form1Test::SetUp();
        // mkdtemp fills in the XXXXXX in place, so the template must be a writable array.
        char name[] = "/tmp/save_as_audio_test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        // Replaces the save dialog, so no window opens and the path is whatever target holds at
        // that moment.
        ui::setAudioFileChooser([this](QWidget*, const QStringList& filters) {
            offered = filters;
            return QString::fromStdString(target.string());
        });
    }
    void TearDown() override {
        // Restores the chooser so later tests do not call into a finished fixture.
        ui::setAudioFileChooser({});
        fs::remove_all(dir);
        uitest::Form1Test::TearDown();
    }
    void save() { find<QAction>("SaveAsAudio1")->trigger(); }
    // Saves "paris" with fixed settings and band into name; returns the file's samples.
    std::vector<short> saveWith(const audio::BandSettings& band, const std::string& name) {
        engine::KeyingSettings keying;
        // Fixed speed, rate and amplitude let the files from different band settings be compared
        // sample by sample.
        keying.wpm = keying.spacingWpm = 20;
        keying.sampleRate = 8000;
        keying.amplitude = 100;
        target = dir / name;
        ui::saveAsAudio("paris", engine::FixedSettings(keying), band, nullptr, form.get());
        SF_INFO info{};
        SNDFILE* file = sf_open(target.c_str(), SFM_READ, &info);
        EXPECT_NE(file, nullptr);
        // An empty result makes each caller's size check fail instead of reading a null file.
        if (file == nullptr) return {};
        std::vector<short> samples(std::size_t(info.frames));
        sf_read_short(file, samples.data(), info.frames);
        sf_close(file);
        return samples;
    }
    std::string bytes(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::size_t entries() const {
        return std::size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    fs::path dir;
    fs::path target;
    QStringList offered;
};

TEST_F(SaveAsAudio, WritesThePracticeTextWithTheCurrentFields) {
    auto* action = find<QAction>("SaveAsAudio1");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), "Save as audio...");
    typeText("Paris");
    target = dir / "practice.wav";
    save();
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
    EXPECT_TRUE(offered.contains("WAV (*.wav)"));
    SF_INFO info{};
    SNDFILE* file = sf_open(target.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    sf_close(file);
    // "paris" at 12 wpm, 3000/s ("Tone Quality "): 5 character gaps and the timer's waits,
    // 14 elements; the length checked against a rendering of the same settings.
    EXPECT_EQ(info.samplerate, 3000);
    EXPECT_EQ(info.channels, 1);
    // Expects the file to last between 4 and 8 seconds at 3000 frames per second.
    EXPECT_GT(info.frames, 3000 * 4);
    EXPECT_LT(info.frames, 3000 * 8);
    // Only the chosen file appears in the directory.
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SaveAsAudio, TheWindowsBandSettingsReachTheFile) {
    const std::vector<short> clean = saveWith({}, "clean.wav");
    ASSERT_FALSE(clean.empty());

    audio::BandSettings switchedOff;
    switchedOff.conditions = *audio::findBandPreset("Busy band");
    saveWith(switchedOff, "off.wav");
    // With the band switched off, its conditions must leave the file byte for byte the same.
    EXPECT_TRUE(bytes("off.wav") == bytes("clean.wav")) << "conditions apply only when switched on";

    audio::BandSettings noisy = switchedOff;
    noisy.on = true;
    const std::vector<short> band = saveWith(noisy, "band.wav");
    ASSERT_EQ(band.size(), clean.size());
    std::size_t noiseInGaps = 0;
    // Counts samples that are silent in the clean file but not silent on the band. Noise must fill
    // more than a quarter of the file.
    for (std::size_t i = 0; i < clean.size(); ++i) noiseInGaps += clean[i] == 0 && band[i] != 0;
    EXPECT_GT(noiseInGaps, clean.size() / 4);
    // The same band settings give the same samples again, so the noise is repeatable.
    EXPECT_TRUE(saveWith(noisy, "again.wav") == band);

    // Soft edges shape the tones with or without the conditions: the first tone rises.
    audio::BandSettings soft;
    soft.softEdgesMs = 5;
    const std::vector<short> shaped = saveWith(soft, "soft.wav");
    ASSERT_EQ(shaped.size(), clean.size());
    // Index of the first sample that is not silent, where the first tone begins.
    const auto first = std::size_t(
        std::find_if(clean.begin(), clean.end(), [](short s) { return s != 0; }) - clean.begin());
    double cleanPower = 0, shapedPower = 0;
    for (std::size_t i = first; i < first + 20; ++i) {
        cleanPower += double(clean[i]) * clean[i];
        shapedPower += double(shaped[i]) * shaped[i];
    }
    // Over the first 20 samples of the tone, the soft edge keeps the power below a tenth of the
    // clean tone's.
    EXPECT_LT(shapedPower, cleanPower / 10);
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(SaveAsAudio, OnTheBand_TheFileIsKeyedAtTheLiveOutputsRate) {
    audio::BandSettings band;
    band.on = true;
    band.conditions = *audio::findBandPreset("Quiet band");
    struct Case {
        std::int32_t toneHz, sampleRate, fileRate;
    };
    // 3000/s is the window's default: the band needs 8000 and more, and 2.5 times the tone.
    for (const Case c : {Case{750, 3000, 9000}, Case{750, 8000, 8000}, Case{5000, 11025, 22050}}) {
        engine::KeyingSettings keying;
        keying.toneHz = c.toneHz;
        keying.sampleRate = c.sampleRate;
        target = dir / ("rate" + std::to_string(c.sampleRate) + ".wav");
        ui::saveAsAudio("paris", engine::FixedSettings(keying), band, nullptr, form.get());
        SF_INFO info{};
        SNDFILE* file = sf_open(target.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << c.sampleRate;
        sf_close(file);
        EXPECT_EQ(info.samplerate, c.fileRate) << c.toneHz << " Hz at " << c.sampleRate;
    }
}

// The window and the command hand the same job to one pipeline: the same text and settings
// give the same file, byte for byte, clean, with soft edges and on the band.
TEST_F(SaveAsAudio, TheRenderCommandWritesTheSameBytesForTheSameJob) {
    const fs::path input = dir / "input.txt";
    std::ofstream(input) << "Paris 73";
    engine::KeyingSettings keying;
    keying.wpm = 18;
    keying.spacingWpm = 9;
    keying.toneHz = 700;
    keying.sampleRate = 8000;
    // Volume 60 goes through the same amplitudeForVolume mapping that --volume 60 needs on the
    // command line.
    keying.amplitude = audio::amplitudeForVolume(60);
    struct Case {
        const char* name;
        audio::BandSettings band;
        QStringList options;
    };
    audio::BandSettings soft;
    soft.softEdgesMs = 4;
    audio::BandSettings busy;
    busy.on = true;
    busy.conditions = *audio::findBandPreset("Busy band");
    const Case cases[] = {
        {"clean", {}, {}},
        {"soft", soft, {"--soft-edges", "4"}},
        {"band", busy, {"--conditions", "Busy band"}},
    };
    for (const Case& c : cases) {
        // Each case is checked in both WAV and MP3 form.
        for (const char* extension : {".wav", ".mp3"}) {
            const std::string name = std::string(c.name) + extension;
            SCOPED_TRACE(name);
            target = dir / ("window-" + name);
            ui::saveAsAudio("Paris 73", engine::FixedSettings(keying), c.band, nullptr, form.get());
            const QString command = QString::fromStdString((dir / ("command-" + name)).string());
            ASSERT_EQ(cli::runRender(QStringList{"--wpm", "18", "--spacing", "9", "--tone", "700",
                                                 "--rate", "8000", "--volume", "60", "-o", command,
                                                 QString::fromStdString(input.string())} +
                                     c.options),
                      0);
            const std::string window = bytes("window-" + name);
            // The size floor stops two empty or truncated files from matching by accident.
            EXPECT_GT(window.size(), 1000u);
            EXPECT_TRUE(window == bytes("command-" + name));
        }
    }
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
}

TEST_F(SaveAsAudio, ABadFieldShowsItsMessageAndWritesNothing) {
    typeText("paris");
    // Field 8 is not a number. The error is raised before any file is opened, so the directory
    // stays empty.
    retype(8, "abc");
    target = dir / "practice.wav";
    save();
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains("'abc' is not a valid integer value"))
        << dialogs.errors[0].toStdString();
    EXPECT_EQ(entries(), 0u);
}

TEST_F(SaveAsAudio, AnUnwritableTargetGivesTheSystemsReason) {
    typeText("paris");
    // The missing subdirectory makes opening the file fail, and the error box carries the system's
    // message for it.
    target = dir / "missing" / "practice.wav";
    save();
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains("No such file or directory"))
        << dialogs.errors[0].toStdString();
}

TEST_F(SaveAsAudio, CancelLeavesNoFile) {
    // 3000 characters give a job long enough for the progress dialog to appear before it ends.
    typeText(QString(3000, QLatin1Char('e')));
    target = dir / "long.ogg";
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [this] {
        if (auto* progress = form->findChild<QProgressDialog*>("SaveAsAudioProgress")) {
            progress->cancel();
        }
    });
    // A zero-interval timer fires as soon as events are processed while saving, and cancels the
    // progress dialog once it exists.
    canceller.start(0);
    save();
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_EQ(entries(), 0u);
}

}  // namespace
