/*
 * Tests MainWindowExercise against RecordingSession, a fake of both the main window's
 * PracticeSession and the CopySheet that logs each call as a short string. Starting an exercise
 * first asks for a stop, and nothing else happens until that stop completes. Then the speeds and
 * tone are set, the practice text is replaced, auto-play is cancelled, the text is hidden, the
 * copy sheet is begun and the ready callback runs. After kStartDelayMs a precise timer plays the
 * text, and a refused speed or tone ends the start early. The tests also cover held stops, where
 * only the latest start goes on, a start that restarts a running count, a missing copy sheet, and
 * an exercise deleted before its stop completes.
 */
#include "ui/training/MainWindowExercise.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/RecordingTarget.h"
#include "ui/training/CopySheet.h"
#include "ui/training/PracticeSession.h"

namespace ui {
namespace {

// What an exercise asks of the main window and of the copy sheet, in order. Its stop can be
// held back, as the main window holds it until the character being sent has ended.
class RecordingSession : public PracticeSession, public CopySheet {
public:
    // Logs the pair and returns false when refuseSpeeds is set, which the exercise must take as a
    // refusal.
    bool showSpeeds(std::int32_t wpm, std::int32_t spacingWpm) override {
        calls.push_back("speeds " + std::to_string(wpm) + "/" + std::to_string(spacingWpm));
        return !refuseSpeeds;
    }
    bool showTone(std::int32_t toneHz) override {
        calls.push_back("tone " + std::to_string(toneHz));
        return !refuseTone;
    }
    engine::OutputDevice outputDevice() const override { return engine::OutputDevice::SoundCard; }
    practice::PracticeTextTarget& practiceText() override {
        calls.push_back("text");
        return target;
    }
    void hideTextWhilePlaying() override { calls.push_back("hide"); }
    void playFromStart() override {
        calls.push_back("play " + target.text());
        // The time from beginCopy to the play, or -1 until the text has been played; the timer
        // test polls for it.
        playedAfterMs = sinceSheet.elapsed();
    }
    // With holdStop set, the continuation is kept in held for the test to run later, like a stop
    // that waits for the current character; otherwise it runs at once.
    void stopThen(std::function<void()> next) override {
        calls.push_back("stop");
        if (holdStop) {
            held.push_back(std::move(next));
        } else {
            next();
        }
    }
    void cancelAutoPlay() override { calls.push_back("no auto-play"); }
    audio::Player& player() override { throw std::logic_error("no player"); }
    std::optional<engine::KeyingSettings> currentSettings() override { return std::nullopt; }
    Outlets outlets() override { throw std::logic_error("no outlets"); }
    audio::BandSettings& bandSettings() override { throw std::logic_error("no band"); }

    void beginCopy(const training::ExerciseContext& context) override {
        calls.push_back("copy " + std::string(training::kindName(context.kind)) + " " +
                        context.className.toStdString());
        // The delay before the play is measured from this point.
        sinceSheet.start();
    }

    bool refuseSpeeds = false;
    bool refuseTone = false;
    bool holdStop = false;
    std::vector<std::function<void()>> held;  ///< stops not yet done
    std::vector<std::string> calls;
    practice::test::RecordingTarget target{"old"};
    QElapsedTimer sinceSheet;
    qint64 playedAfterMs = -1;
};

struct ExerciseTest : testing::Test {
    RecordingSession session;
    // The sheet provider returns the same fake, so the copy sheet's calls land in the same log as
    // the session's.
    MainWindowExercise exercise{session, [this] { return static_cast<CopySheet*>(&session); }};
    // The exercise's start timer, found by its object name.
    QTimer& startTimer() { return *exercise.findChild<QTimer*>("startTimer"); }
};

TEST_F(ExerciseTest, SetsUpTheMainWindowInOrder_AndAFieldItRefusesStartsNothing) {
    const training::ExerciseContext ofClass = training::ExerciseContext::ofClass("c1");
    struct Case {
        const char* name;
        std::optional<ExerciseKeying> keying;
        bool refuseSpeeds;
        bool refuseTone;
        std::vector<std::string> calls;
    };
    const std::vector<std::string> setUp = {"text", "no auto-play", "hide", "copy class c1",
                                            "ready"};
    // The calls of a set-up that went through: the calls given here, then the shared tail that
    // ends with ready.
    const auto after = [&setUp](std::vector<std::string> first) {
        first.insert(first.end(), setUp.begin(), setUp.end());
        return first;
    };
    // A refusal ends the set-up after the refused call: the text keeps "old", nothing is hidden
    // and ready never runs.
    const Case cases[] = {
        {"speeds and tone", ExerciseKeying{25, 18, 650}, false, false,
         after({"stop", "speeds 25/18", "tone 650"})},
        {"speeds only", ExerciseKeying{20, 10, std::nullopt}, false, false,
         after({"stop", "speeds 20/10"})},
        {"the learner's own", std::nullopt, false, false, after({"stop"})},
        {"speeds refused", ExerciseKeying{25, 18, 650}, true, false, {"stop", "speeds 25/18"}},
        {"tone refused",
         ExerciseKeying{25, 18, 650},
         false,
         true,
         {"stop", "speeds 25/18", "tone 650"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSession s;
        s.refuseSpeeds = c.refuseSpeeds;
        s.refuseTone = c.refuseTone;
        MainWindowExercise e(s, [&s] { return static_cast<CopySheet*>(&s); });
        // Ready runs before the count begins, so isWaiting is still false inside it and becomes
        // true only after start returns.
        e.start("cq de k", c.keying, ofClass, [&s, &e] {
            s.calls.push_back("ready");
            EXPECT_FALSE(e.isWaiting()) << "ready before the count";
        });
        EXPECT_EQ(s.calls, c.calls);
        const bool refused = c.refuseSpeeds || c.refuseTone;
        // The text is replaced only when both the speeds and the tone were accepted.
        EXPECT_EQ(s.target.text(), refused ? "old" : "cq de k");
        EXPECT_EQ(e.isWaiting(), !refused);
    }
}

TEST_F(ExerciseTest, WaitsForTheStop_TheLatestStartWins_AndItPlaysOnceAPreciseSecondLater) {
    // Both stops are kept, so each start stays at its stop.
    session.holdStop = true;
    exercise.start("first", std::nullopt, training::ExerciseContext::ofLesson(1, 0.9));
    exercise.start("second", std::nullopt, training::ExerciseContext::ofClass("c2"));
    EXPECT_EQ(session.calls, (std::vector<std::string>{"stop", "stop"}))
        << "nothing changes before the playback has stopped";
    EXPECT_FALSE(exercise.isWaiting());
    // Running both held stops in order sets up only once, with "second": the earlier start does
    // nothing when its stop ends late.
    for (const auto& next : session.held) next();
    EXPECT_EQ(session.calls, (std::vector<std::string>{"stop", "stop", "text", "no auto-play",
                                                       "hide", "copy class c2"}));
    EXPECT_EQ(session.target.text(), "second");
    // The count begins with the set-up, on a precise timer at the fixed delay.
    EXPECT_EQ(startTimer().interval(), MainWindowExercise::kStartDelayMs);
    EXPECT_EQ(startTimer().timerType(), Qt::PreciseTimer);

    // A start while the count runs begins the count again.
    session.holdStop = false;
    session.calls.clear();
    // Lets part of the count for "second" run before "third" starts over.
    QTest::qWait(300);
    exercise.start("third", std::nullopt, {});
    // Polls for up to 3 s until the play has happened.
    QTRY_COMPARE_WITH_TIMEOUT(session.playedAfterMs >= 0, true, 3000);
    // Waits on past the play, so a late play from the earlier count would still show in the calls.
    QTest::qWait(400);
    EXPECT_EQ(session.calls, (std::vector<std::string>{"stop", "text", "no auto-play", "hide",
                                                       "copy practice ", "play third"}));
    // playedAfterMs counts from the beginCopy of "third", so the full delay ran again after the
    // restart.
    EXPECT_GE(session.playedAfterMs, MainWindowExercise::kStartDelayMs);
}

TEST_F(ExerciseTest, WithoutACopySheetTheTextStillPlays_AndAStopThatEndsLateFindsNoExercise) {
    RecordingSession s;
    // A provider that returns nullptr: there is no copy sheet to begin.
    MainWindowExercise alone(s, [] { return nullptr; });
    alone.start("ab", std::nullopt, {});
    // No "copy" call is made, yet the exercise still waits to play the text.
    EXPECT_EQ(s.calls, (std::vector<std::string>{"stop", "text", "no auto-play", "hide"}));
    EXPECT_TRUE(alone.isWaiting());

    RecordingSession late;
    late.holdStop = true;
    {
        // Deleted at the end of this block while its stop is still held.
        MainWindowExercise gone(late, [] { return nullptr; });
        gone.start("ab", std::nullopt, {});
    }
    late.held.front()();  // must not reach the deleted exercise
    // Only the stop was logged: the late continuation set nothing up.
    EXPECT_EQ(late.calls, std::vector<std::string>{"stop"});
}

}  // namespace
}  // namespace ui
