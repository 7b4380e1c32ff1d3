// The main window while its player's step is being heard: the step places its sound ahead
// and the event loop runs on, yet the window sees the step run whole.
#include <QElapsedTimer>
#include <QLineEdit>
#include <functional>

#include "Form1Fixture.h"

namespace uitest {
namespace {

using testsupport::runEventsFor;
using testsupport::waitUntil;

// A panel that is still this red means Timer2 has not yet restored the displays.
const QColor red(255, 0, 0);

/// Steps last as long as they sound, on the steady clock.
class MainWindowStep : public Form1Test {
public:
    void SetUp() override {
        // This is set before the base SetUp builds the window, so the window gets an output that
        // places sound ahead and each step lasts as long as it sounds.
        output.placesAhead = true;
        Form1Test::SetUp();
    }
    audio::Player& player() { return form->player(); }
    bool waitForStepEnd() {
        // This returns false if the step is still running when waitUntil gives up.
        return waitUntil([&] { return !player().stepRunning(); });
    }
    /// Types text, rewinds, sets the speed and presses Run: the first character is heard.
    void runText(const QString& text, const QString& wpm) {
        typeText(text);
        retype(2, wpm);
        click(9);
        // This clears what the rewind recorded, so the timeline and positions hold only what Run
        // produces.
        output.timeline.clear();
        positions.clear();
        click(1);
    }
};

void press(QWidget* focus, Qt::Key key) {
    // Focus comes first so the key reaches the widget as a real key press would.
    focus->setFocus();
    QTest::keyClick(focus, key);
}

TEST_F(MainWindowStep, HaltPressedMidCharacter_TakesEffectAtItsEnd_BeforeTheNextStarts) {
    // This keying matches the 20 wpm case; the cases at 12 wpm compare against the default Keying.
    const Keying at20{750, 50, 150, 50, 150, 200, 7, 3000};
    struct Case {
        const char* name;
        QString wpm;
        Keying keying;
        int pressAfterMs;  ///< from Run; the step timer is due well before
        std::function<void(MainWindowStep&)> halt;
        int positionAfter;
        QString textAfter;
    };
    // Builds a halt that left-clicks the button with the given number.
    auto mouse = [](int number) {
        return [number](MainWindowStep& t) { QTest::mouseClick(t.button(number), Qt::LeftButton); };
    };
    auto key = [](Qt::Key k) { return [k](MainWindowStep& t) { press(t.memo(), k); }; };
    // Pause leaves the position at 2, just past the p; Stop rewinds to 1; Reset goes to 0 and
    // clears the text.
    const Case cases[] = {
        {"Pause by mouse", "12", {}, 600, mouse(4), 2, "pa"},
        {"Pause by F6", "12", {}, 600, key(Qt::Key_F6), 2, "pa"},
        {"Stop by mouse", "12", {}, 600, mouse(9), 1, "pa"},
        {"Stop by F7", "12", {}, 600, key(Qt::Key_F7), 1, "pa"},
        {"F7 during the second dash of p at 20 wpm", "20", at20, 480, key(Qt::Key_F7), 1, "pa"},
        {"Reset by mouse", "12", {}, 600, mouse(6), 0, ""},
        {"Reset by the space bar",
         "12",
         {},
         600,
         [](MainWindowStep& t) { press(t.button(6), Qt::Key_Space); },
         0,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshWindow();
        runText("pa", c.wpm);
        ASSERT_TRUE(player().stepRunning());
        // Runs the event loop so that the press lands while the p is still being heard.
        runEventsFor(c.pressAfterMs);
        ASSERT_TRUE(player().stepRunning()) << "the press falls inside the p";
        c.halt(*this);
        EXPECT_TRUE(state().Running) << "held while the p sounds";
        EXPECT_EQ(memo()->text(), "pa");

        ASSERT_TRUE(waitForStepEnd());
        // The extra 300 ms would let a wrongly started next step show up in positions and the
        // timeline.
        runEventsFor(300);
        EXPECT_FALSE(state().Running);
        EXPECT_EQ(state().Position, c.positionAfter);
        EXPECT_EQ(memo()->text(), c.textAfter);
        EXPECT_EQ(positions, std::vector<int>{1}) << "no a after the p";
        // Whatever the halt, the timeline holds the whole p and nothing after it.
        EXPECT_EQ(output.timeline, character(".--.", c.keying));
    }
}

TEST_F(MainWindowStep, TimersAndTheReceiversChangesWaitForTheEndOfTheCharacter) {
    struct Case {
        const char* name;
        std::function<void(MainWindowStep&)> during;
        std::function<bool(MainWindowStep&)> done;
    };
    // Each case makes a change during the step and checks whether it has shown; the check must
    // stay false until the step ends.
    const Case cases[] = {
        {"Timer2 restores the displays", [](MainWindowStep& t) { t.timer(2)->setEnabled(true); },
         [](MainWindowStep& t) { return t.panel(1)->colour() != red; }},
        {"a received line", [](MainWindowStep& t) { t.form->appendPracticeLine("qrz"); },
         [](MainWindowStep& t) { return t.memo()->text().endsWith("qrz\n"); }},
        {"a received text cleared", [](MainWindowStep& t) { t.form->clearPracticeText(); },
         [](MainWindowStep& t) { return t.memo()->text().isEmpty(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshWindow();
        runText("ee", "12");
        ASSERT_TRUE(player().stepRunning());
        c.during(*this);
        runEventsFor(100);
        ASSERT_TRUE(player().stepRunning());
        EXPECT_FALSE(c.done(*this)) << "held during the step";
        EXPECT_TRUE(waitUntil([&] { return c.done(*this); })) << "done once it ends";
        click(9);
    }
}

TEST_F(MainWindowStep, TrainingWindowAnswersAtOnce_WhileTheMainWindowWaits) {
    // Like a training window: a window of its own that the main window owns.
    auto* training = new QLineEdit;
    // Qt::Window makes it a separate top-level window, and as the form's child it is deleted with
    // the form.
    training->setParent(form.get(), Qt::Window);
    training->show();
    runText("ee", "12");
    ASSERT_TRUE(player().stepRunning());
    QTest::keyClicks(training, "abc");
    QTest::keyClicks(memo(), "x");
    EXPECT_EQ(training->text(), "abc");
    // Keys for the main window are held during the step, while the separate window handles its own
    // at once.
    EXPECT_EQ(memo()->text(), "ee") << "the main window's typing waits";
    ASSERT_TRUE(waitForStepEnd());
    // The held x reaches the memo only after the step has ended.
    EXPECT_TRUE(waitUntil([&] { return memo()->text().contains("x"); }));
    click(9);
}

TEST_F(MainWindowStep, SpeechAfterTheCharacterWaitsUntilItsTonesAreHeard) {
    typeText("ee");
    click(9);
    checkBox(5)->click();  // "Voice ": spoken after keying
    output.timeline.clear();
    QElapsedTimer sinceRun;
    qint64 spokenAfterMs = -1;
    // The hook sees the timeline before the current call is added, so a size of two marks the
    // speech call that follows the wait and the tone.
    output.onCall([&] {
        if (output.timeline.size() == 2) spokenAfterMs = sinceRun.elapsed();
    });
    sinceRun.start();
    click(1);
    // The call after the wait and the tone is the speech; the tone ends 250 + 83 ms after Run.
    EXPECT_EQ(output.timeline, character(".") + Timeline{TimelineEvent::speech("e")});
    // Anything less would mean the speech went out before its tone had been heard.
    EXPECT_GE(spokenAfterMs, 333);
    EXPECT_FALSE(player().stepRunning()) << "nothing placed after the speech";
    click(9);
}

TEST_F(MainWindowStep, WhenStepEndsRunsAfterTheHeardEnd_InOrder_AtOnceBetweenSteps) {
    std::vector<std::string> log;
    // With no step running, the callback runs at once, inside the call.
    player().whenStepEnds([&] { log.push_back("idle"); });
    EXPECT_EQ(log, std::vector<std::string>{"idle"});

    runText("ee", "12");
    ASSERT_TRUE(player().stepRunning());
    player().whenStepEnds([&] { log.push_back("first"); });
    player().whenStepEnds(
        [&] { log.push_back(player().stepRunning() ? "second, running" : "second"); });
    // While the step runs, both callbacks are held back.
    EXPECT_EQ(log.size(), 1u);
    ASSERT_TRUE(waitForStepEnd());
    // They run in the order given, and only after stepRunning has turned false, as the plain
    // "second" shows.
    EXPECT_EQ(log, (std::vector<std::string>{"idle", "first", "second"}));
    click(9);
}

}  // namespace
}  // namespace uitest
