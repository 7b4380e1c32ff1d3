/*
 * Drives the main window's keying through its buttons and checks, step by step, what the recording
 * output received, which displays changed and which timers are armed. The table-driven tests call
 * freshWindow for each case so that one case's state does not reach the next. Most tests call
 * useFastSpeed so the timers fire quickly, then wait with waitUntil or waitForEnd. In these tests
 * timer(1) is armed as each character starts, timer(2) is still running while the panel colours
 * wait to be restored, and timer(4) is the auto-play timer. positions lists the Position read at
 * each step, and output.timeline lists the waits, tones and speech sent.
 */
#include <functional>

#include "Form1Fixture.h"

namespace uitest {
namespace {

using testsupport::waitUntil;
// The colour panel(1) takes while the text is being sent.
const QColor red(255, 0, 0);

using CharacterSender = Form1Test;

TEST_F(CharacterSender, OneStepKeysTheCharacterAtThePosition) {
    // One row per kind of single step. prepare runs after the text is typed and before Run, and
    // positionAfter is where Position stands once the step is done.
    struct Case {
        const char* name;
        QString text;
        std::function<void(CharacterSender&)> prepare;
        Timeline step;
        QString panel;
        QString position;
        int positionAfter;
    };
    // Stop puts Position at 1, so the step keys the text's first character.
    auto rewind = [](CharacterSender& t) { t.click(9); };  // "Stop": Position 1
    const Case cases[] = {
        {"e at 12 wpm", "ee", rewind, character("."), "e", "Reading nr: 1", 2},
        {"zero: five dashes, four element gaps", "0e", rewind, character("-----"), "0",
         "Reading nr: 1", 2},
        {"space: only the word gap",
         " e",
         rewind,
         {TimelineEvent::wait(333)},
         " ",
         "Reading nr: 1",
         2},
        {"not listed: back to the start after the character gap",
         "<e",
         rewind,
         {TimelineEvent::wait(250)},
         "<",
         "Reading nr: 1",
         1},
        {"first Run after Reset reads code 0 at position 0",
         "e",
         [](CharacterSender& t) {
             // Reset clears the text and leaves Position at 0. Typing afterwards enables Run
             // again, so the step reads code 0, shows an empty panel and only waits the 250 ms
             // character gap.
             t.click(6);
             t.typeText("e");
         },
         {TimelineEvent::wait(250)},
         "",
         "Reading nr: 0",
         1},
        {"both voice boxes: spoken before and after the pattern", "ee",
         [](CharacterSender& t) {
             // Ticking both voice boxes makes the step speak the character before its pattern and
             // again after it.
             t.click(9);
             t.checkBox(4)->click();
             t.checkBox(5)->click();
         },
         Timeline{TimelineEvent::speech("e")} + character(".") +
             Timeline{TimelineEvent::speech("e")},
         "e", "Reading nr: 1", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshWindow();
        typeText(c.text);
        c.prepare(*this);
        // Cleared after prepare, so only the events of the one step under test are compared.
        output.timeline.clear();

        click(1);
        EXPECT_EQ(output.timeline, c.step);
        EXPECT_EQ(panel(2)->caption(), c.panel);
        EXPECT_EQ(edit(6)->text(), c.position);
        EXPECT_EQ(state().Position, c.positionAfter);
        // Each case expects the next step to be already scheduled when the current one returns.
        EXPECT_TRUE(timer(1)->isEnabled()) << "armed at the start of the character";
        EXPECT_TRUE(dialogs.errors.isEmpty());
    }
}

// In "ab<c" position 3 holds '<', which is not listed. That step only waits the character gap and
// sends Position back to 1, so positions cycle 1, 2, 3 and c is never reached.
TEST_F(CharacterSender, NotListedCharacterReplaysTheBeginningForEver) {
    useFastSpeed();
    typeText("ab<c");
    click(9);
    click(1);
    ASSERT_TRUE(waitUntil([&] { return positions.size() >= 9; }));
    click(9);
    EXPECT_EQ(std::vector<int>(positions.begin(), positions.begin() + 9),
              (std::vector<int>{1, 2, 3, 1, 2, 3, 1, 2, 3}));
    // One cycle is a, then b, then the bare character gap of the unlisted '<'. The first three
    // cycles must match it exactly.
    const Timeline round = character(".-", fast) + character("-...", fast) +
                           Timeline{TimelineEvent::wait(fast.charGapMs)};
    EXPECT_EQ(Timeline(output.timeline.begin(), output.timeline.begin() + 3 * round.size()),
              round + round + round)
        << "c is never sent";
}

TEST_F(CharacterSender, MonitorIsPaintedBeforeTheStepBlocks) {
    // Records the text of edit(6) and panel(2) as it was when each was last painted.
    struct PaintLog : QObject {
        QString edit6;
        QString panel2;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                if (auto* field = qobject_cast<QLineEdit*>(watched)) edit6 = field->text();
                if (auto* label = qobject_cast<QLabel*>(watched)) panel2 = label->text();
            }
            // Returning false lets the paint go on normally, so the filter only observes.
            return false;
        }
    } painted;
    edit(6)->installEventFilter(&painted);
    panel(2)->installEventFilter(&painted);
    int checkedCalls = 0;
    // Runs on each output call. If the painted text equals the current text, the monitor was
    // repainted before the step blocked in the output.
    output.onCall([&] {
        ++checkedCalls;
        EXPECT_EQ(painted.edit6, edit(6)->text());
        EXPECT_EQ(painted.panel2, panel(2)->caption());
    });
    typeText("ab");
    click(9);
    click(1);
    ASSERT_TRUE(waitForEnd());
    EXPECT_GT(checkedCalls, 0);
    // After the end, the last paint of panel(2) shows the blank caption.
    EXPECT_EQ(painted.panel2, " ");
}

using Playback = Form1Test;

TEST_F(Playback, RunKeysHelloLowercasedThenRestoresTheDisplays) {
    // A capital in the text shows that Run lowercases the text first.
    typeText("Hello");
    click(1);
    EXPECT_EQ(memo()->text(), "hello");
    EXPECT_EQ(edit(5)->text(), "Char: 5");
    EXPECT_EQ(panel(1)->colour(), red);
    EXPECT_FALSE(edit(1)->isEnabled());

    // The character displays are blanked at the end of the text. The panel colour waits for
    // timer(2).
    ASSERT_TRUE(waitUntil([&] { return edit(5)->text() == " "; }));
    EXPECT_EQ(edit(6)->text(), " ");
    EXPECT_EQ(panel(1)->colour(), red) << "restored only half a character gap later";
    EXPECT_TRUE(timer(2)->isEnabled());
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(panel(1)->colour(), cream);
    EXPECT_EQ(panel(2)->colour(), cream);
    EXPECT_EQ(panel(2)->caption(), " ");

    // Position 0 at start-up: the first step reads code 0 and only waits a character gap.
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // From Position 0 the first step reads code 0 and only waits 250 ms. Then h, e, l, l, o follow
    // at positions 1 to 5.
    EXPECT_EQ(output.timeline, Timeline{TimelineEvent::wait(250)} + character("....") +
                                   character(".") + character(".-..") + character(".-..") +
                                   character("---"));
    EXPECT_EQ(state().Position, 1);
    for (int n : {1, 2, 3}) EXPECT_TRUE(edit(n)->isEnabled()) << n;
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(Playback, PauseStopAndResetBetweenCharacters) {
    // positions is the whole list expected after the second Run, including the two steps before
    // the press.
    struct Case {
        const char* name;
        int button;
        std::vector<int> positions;  ///< after pressing Run again
    };
    const Case cases[] = {
        {"Pause, then Run: continues with the next character", 4, {1, 2, 3, 4}},
        {"Stop, then Run: starts again from the first character", 9, {1, 2, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshWindow();
        useFastSpeed();
        typeText("abcd");
        click(9);
        // Pressed as the second character starts, as a hand presses between two steps; polling
        // for that step instead can see a third one on a loaded machine.
        const QMetaObject::Connection press =
            QObject::connect(edit(6), &QLineEdit::textChanged, [&] {
                if (positions.size() == 2) {
                    QMetaObject::invokeMethod(button(c.button), &QPushButton::click,
                                              Qt::QueuedConnection);
                }
            });
        click(1);
        ASSERT_TRUE(waitUntil([&] { return !state().Running; }));
        QObject::disconnect(press);
        for (int n : {1, 2, 3}) EXPECT_TRUE(edit(n)->isEnabled()) << n;
        // Runs events briefly so that any step still scheduled would have fired. Then the check
        // shows playback halted after two characters.
        testsupport::runEventsFor(30);
        EXPECT_EQ(positions.size(), 2u) << "halted after the current character";
        EXPECT_FALSE(timer(1)->isEnabled());

        // After Pause, Run continues with position 3. After Stop, Run starts again from 1.
        click(1);
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(positions, c.positions);
    }
}

TEST_F(Playback, ResetClearsTheTextAndDisablesRunUntilNewText) {
    useFastSpeed();
    typeText("abcd");
    click(1);
    click(6);
    EXPECT_TRUE(memo()->text().isEmpty());
    // Reset clears the text without raising a text change, so the character count display keeps
    // its blank.
    EXPECT_EQ(edit(5)->text(), " ") << "clearing raised no change";
    EXPECT_EQ(edit(6)->text(), " ");
    EXPECT_FALSE(button(1)->isEnabled());
    EXPECT_FALSE(timer(1)->isEnabled());
    EXPECT_EQ(state().Position, 0);
    // The colours are restored only when timer(2) has run out.
    ASSERT_TRUE(waitUntil([&] { return !timer(2)->isEnabled(); }));
    EXPECT_EQ(panel(1)->colour(), cream);
    EXPECT_EQ(panel(2)->caption(), " ");

    typeText("x");
    EXPECT_TRUE(button(1)->isEnabled());
}

TEST_F(Playback, RepeatStartsTheTextAgainUntilStopped) {
    useFastSpeed();
    typeText("et");
    // checkBox(3) is Repeat. Stop ends the loop, and the first six steps alternate between
    // positions 1 and 2.
    checkBox(3)->click();
    click(9);
    click(1);
    ASSERT_TRUE(waitUntil([&] { return positions.size() >= 6; }));
    click(9);
    EXPECT_EQ(std::vector<int>(positions.begin(), positions.begin() + 6),
              (std::vector<int>{1, 2, 1, 2, 1, 2}));
    const Timeline once = character(".", fast) + character("-", fast);
    EXPECT_EQ(Timeline(output.timeline.begin(), output.timeline.begin() + 3 * once.size()),
              once + once + once);
}

TEST_F(Playback, HideTextTurnsTextCreamWhileSendingAndBlackAfterTheEnd) {
    useFastSpeed();
    typeText("ab");
    // checkBox(1) hides the text by painting it the background cream until the end.
    checkBox(1)->click();
    click(1);
    EXPECT_EQ(memo()->textColour(), cream);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(memo()->textColour(), black);
}

TEST_F(Playback, FieldsAreDisabledWhileSendingButDeviceVolumeAndBoxesStayEnabled) {
    typeText("eeee");
    click(1);
    // Edits 1 to 3 are locked while sending. The device field, radios, slider and boxes stay
    // usable.
    for (int n : {1, 2, 3}) EXPECT_FALSE(edit(n)->isEnabled()) << n;
    EXPECT_TRUE(edit(8)->isEnabled());
    EXPECT_TRUE(radio(1)->isEnabled());
    EXPECT_TRUE(radio(2)->isEnabled());
    EXPECT_TRUE(slider()->isEnabled());
    for (int n : {1, 2, 3, 4, 5}) EXPECT_TRUE(checkBox(n)->isEnabled()) << n;
    click(9);
}

TEST_F(Playback, BadSettingEndsTheStepWithTheErrorBoxAndHaltsThePlayback) {
    struct Case {
        const char* name;
        int edit;
        QString value;
        QString error;
    };
    // Each bad value is read as the step starts. The error box appears before any tone, Running
    // stays true, no timer is armed and Position is not advanced.
    const Case cases[] = {
        {"speed 0", 2, "0", "Division by zero."},
        {"spacing 0", 3, "0", "Division by zero."},
        {"spacing not an integer", 3, "x", "'x' is not a valid integer value."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshWindow();
        typeText("ee");
        retype(c.edit, c.value);
        click(9);
        click(1);
        EXPECT_EQ(dialogs.errors, QStringList{c.error});
        EXPECT_TRUE(output.timeline.empty());
        EXPECT_TRUE(state().Running);
        EXPECT_FALSE(timer(1)->isEnabled());
        EXPECT_EQ(state().Position, 1);
        for (int n : {1, 2, 3}) EXPECT_TRUE(edit(n)->isEnabled()) << n;
        // Waits a while to show that nothing re-arms the step after the error.
        testsupport::runEventsFor(50);
        EXPECT_TRUE(output.timeline.empty()) << "no timer re-armed";
    }
}

TEST_F(Playback, FailureAfterTheCharacterGapSendsTheSameCharacterAgain) {
    useFastSpeed();
    typeText("et");
    // checkBox(5) speaks after the pattern. Because the speech fails after the character gap has
    // already armed timer(1), the same character is keyed again and fails again.
    checkBox(5)->click();
    output.failSpeechWith("Speech engine failed");
    click(9);
    click(1);
    EXPECT_EQ(dialogs.errors, QStringList{"Speech engine failed."});
    EXPECT_EQ(state().Position, 1) << "not advanced";
    EXPECT_TRUE(timer(1)->isEnabled()) << "armed by the character gap before the failure";
    ASSERT_TRUE(waitUntil([&] { return dialogs.errors.size() >= 2; }));
    click(9);
    // The first four events are two dits of e, with no t between them.
    EXPECT_EQ(Timeline(output.timeline.begin(), output.timeline.begin() + 4),
              character(".", fast) + character(".", fast));
}

TEST_F(Playback, AutoPlayRestartsATextThatRunHadToLowercase) {
    // Stands in for the network window's options: text shown and auto-play on.
    struct AutoPlay : net::ReceivedTextOptions {
        bool hideMessageText() const override { return false; }
        bool autoPlayOn() const override { return true; }
    } options;
    struct Case {
        QString text;
        bool restarts;
    };
    // "ET" has to be lowercased by Run, a text change that arms auto-play and plays the text a
    // second time. "et" is already lowercase, so nothing restarts.
    const Case cases[] = {{"ET", true}, {"et", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        freshWindow();
        useFastSpeed();
        typeText(c.text);
        click(9);
        form->attachNetworkWindow(nullptr, &options);
        click(1);
        EXPECT_EQ(timer(4)->isEnabled(), c.restarts);
        ASSERT_TRUE(waitForEnd());
        if (c.restarts) {
            ASSERT_TRUE(waitUntil([&] { return positions.size() > 2; }));
            EXPECT_EQ(edit(5)->text(), "Charachters: 2");
            ASSERT_TRUE(waitForEnd());
            EXPECT_EQ(positions, (std::vector<int>{1, 2, 1, 2}));
        } else {
            testsupport::runEventsFor(50);
            EXPECT_EQ(positions, (std::vector<int>{1, 2}));
        }
        // Detaches the stub options before the next case.
        form->attachNetworkWindow(nullptr, nullptr);
    }
}

}  // namespace
}  // namespace uitest
