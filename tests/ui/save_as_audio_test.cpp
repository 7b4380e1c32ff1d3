/*
 * Tests the main window's save-as-audio action. SetUp makes a fresh temporary directory and
 * replaces the file chooser with one that records the filters offered and returns the test's
 * target path; each test then triggers the action and checks the written file, the error dialogs
 * and what is left in the directory.
 */
#include <sndfile.h>
#include <unistd.h>

#include <QAction>
#include <QProgressDialog>
#include <QTimer>
#include <filesystem>

#include "Form1Fixture.h"
#include "SaveAsAudio.h"

namespace {

namespace fs = std::filesystem;

class SaveAsAudio : public uitest::Form1Test {
protected:
    void SetUp() override {
        uitest::Form1Test::SetUp();
        // mkdtemp replaces the X characters in place, giving a unique directory name per run.
        char name[] = "/tmp/save_as_audio_test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        // The chooser captures this fixture, so it is cleared in TearDown before the fixture goes
        // away.
        ui::setAudioFileChooser([this](QWidget*, const QStringList& filters) {
            offered = filters;
            return QString::fromStdString(target.string());
        });
    }
    void TearDown() override {
        ui::setAudioFileChooser({});
        fs::remove_all(dir);
        uitest::Form1Test::TearDown();
    }
    void save() { find<QAction>("SaveAsAudio1")->trigger(); }
    std::size_t entries() const {
        // Counting directory entries shows whether a failed or cancelled save left a file behind.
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
    // libsndfile fills info from the file's header; a null handle means the file is missing or not
    // readable as audio.
    SNDFILE* file = sf_open(target.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    sf_close(file);
    // "paris" at 12 wpm, 3000/s ("Tone Quality "): 5 character gaps and the timer's waits,
    // 14 elements; the length checked against a rendering of the same settings.
    EXPECT_EQ(info.samplerate, 3000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_GT(info.frames, 3000 * 4);
    EXPECT_LT(info.frames, 3000 * 8);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SaveAsAudio, ABadFieldShowsItsMessageAndWritesNothing) {
    typeText("paris");
    // A non-integer in field 8 must stop the save before any file is created.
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
    // The parent directory does not exist, so the write fails and the system's message is shown.
    target = dir / "missing" / "practice.wav";
    save();
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains("No such file or directory"))
        << dialogs.errors[0].toStdString();
}

TEST_F(SaveAsAudio, CancelLeavesNoFile) {
    // 3000 characters make a long rendering, so the progress dialog is still open when the timer
    // fires.
    typeText(QString(3000, QLatin1Char('e')));
    target = dir / "long.ogg";
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [this] {
        if (auto* progress = form->findChild<QProgressDialog*>("SaveAsAudioProgress")) {
            progress->cancel();
        }
    });
    // A zero interval fires whenever the event loop runs during the save, so the progress dialog
    // is cancelled as soon as it exists.
    canceller.start(0);
    save();
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_EQ(entries(), 0u);
}

}  // namespace
