// The "Training" menu on the real main window: the copy check records what the keying
// engine really sends, and a Koch lesson starts through the main window's own fields.
#include <QAccessible>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBrowser>

#include "Form1Fixture.h"
#include "engine/Timing.h"
#include "toolkit/TrackBar.h"
#include "ui/copycheck/CopyCheckWindow.h"
#include "ui/drill/SpeedDrillWindow.h"
#include "ui/koch/KochCourseWindow.h"
#include "ui/manual/ManualWindow.h"
#include "ui/network/TForm2.h"

namespace uitest {
namespace {

// Training-menu fixture whose SetUp points XDG_DATA_HOME at a temporary directory before
// Form1Test::SetUp builds the window, so that the window finds it when it is created.
class Training : public Form1Test {
public:
    void SetUp() override {
        // The history file goes to a directory of this test's own.
        ASSERT_TRUE(m_data.isValid());
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        Form1Test::SetUp();
    }

    // Fires the menu action with this object name, just as choosing it from the menu would.
    void trigger(const char* action) { find<QAction>(action)->trigger(); }
    ui::CopyCheckWindow* copyWindow() { return find<ui::CopyCheckWindow>("CopyCheckWindow"); }

private:
    // QTemporaryDir deletes the directory and its contents when the fixture is destroyed.
    QTemporaryDir m_data;
};

// One letter per aligned place: c correct, w wrong, m missed, x extra.
std::string marksOf(const training::CheckResult& result) {
    std::string out;
    // The mark's integer value indexes the literal, so the marks must come in the order correct,
    // wrong, missed, extra.
    for (const training::AlignedChar& p : result.alignment) out += "cwmx"[static_cast<int>(p.mark)];
    return out;
}

TEST_F(Training, CopyCheckScoresWhatThePlaybackReallySent) {
    struct Case {
        const char* name;
        const char* text;
        bool repeat;
        std::size_t stopAfterSteps;  // 0: the text ends by itself
        const char* copy;
        const char* sent;
        const char* marks;
        double accuracy;
        const char* shown;  // the accuracy as the result text writes it
    };
    // The first "Run" starts at position 0, a step that sends nothing. At 12 wpm the steps
    // are 125 ms apart: time enough to press "Stop" between two of them.
    const Case cases[] = {
        {"to the end", "Ab c", false, 0, "ab x", "ab c", "cccw", 2.0 / 3, "66.6 %"},
        {"a character without a code jumps back", "ab&", false, 6, "aab", "abab", "cmcc", 0.75,
         "75.0 %"},
        {"repeat is heard twice", "ab", true, 5, "aab", "abab", "cmcc", 0.75, "75.0 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshWindow();
        // Checkbox 3 is the repeat setting, set on each fresh window before Run.
        checkBox(3)->setChecked(c.repeat);
        trigger("Copycheck1");
        ui::CopyCheckWindow* window = copyWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        auto* copyBox = window->findChild<QPlainTextEdit*>("copyBox");
        // Leftover text shows whether pressing Run begins a new record and clears the copy box.
        copyBox->setPlainText("left from before");
        typeText(c.text);
        click(1);
        EXPECT_TRUE(copyBox->toPlainText().isEmpty()) << "a new record clears the copy";
        // The copy is typed while the text plays, as a learner would.
        QTest::keyClicks(copyBox, c.copy);
        if (c.stopAfterSteps == 0) {
            ASSERT_TRUE(waitForEnd());
        } else {
            // Five steps of the repeated "ab" are the empty step 0, then a, b, a, b; the & case
            // needs a sixth step for the character that sends nothing and jumps back.
            ASSERT_TRUE(
                testsupport::waitUntil([&] { return positions.size() >= c.stopAfterSteps; }));
            EXPECT_EQ(positions.size(), c.stopAfterSteps);
            // The steps come 125 ms apart, so button 9 lands before another step is counted.
            click(9);
        }
        // No check is pressed here: the result is read straight after the text ends or is stopped.
        const training::CheckResult& result = window->result();
        EXPECT_EQ(result.sent, c.sent);
        EXPECT_EQ(marksOf(result), c.marks);
        EXPECT_DOUBLE_EQ(result.accuracy(), c.accuracy);
        EXPECT_TRUE(window->findChild<QPlainTextEdit*>("resultText")
                        ->toPlainText()
                        .startsWith(QString("Accuracy: ") + c.shown));
    }
}

TEST_F(Training, CopyCheckFromTheKeyboardAlone_ItsResultIsSpoken) {
    useFastSpeed();
    typeText("abcd");
    trigger("Copycheck1");
    ui::CopyCheckWindow* window = copyWindow();
    ASSERT_NE(window, nullptr);
    // The offscreen platform does not activate windows by itself, so the test activates the copy
    // window.
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* copyBox = window->findChild<QPlainTextEdit*>("copyBox");
    EXPECT_TRUE(copyBox->hasFocus()) << "the copy box has the focus when the window opens";

    // Run, pause and stop from the window the learner types in.
    QTest::keyClick(copyBox, Qt::Key_F5);
    EXPECT_TRUE(state().Running);
    // F6 pauses at once, since Running is already false after the key.
    QTest::keyClick(copyBox, Qt::Key_F6);
    EXPECT_FALSE(state().Running);
    // A second F5 resumes and plays the rest of the text.
    QTest::keyClick(copyBox, Qt::Key_F5);
    ASSERT_TRUE(waitForEnd());
    QTest::keyClick(copyBox, Qt::Key_F7);
    EXPECT_TRUE(copyBox->toPlainText().isEmpty()) << "the keys type nothing";

    // Ctrl+Return checks; the summary is announced, and reads as its text.
    QTest::keyClicks(copyBox, "abxd");
    // This checks the copy against the sent "abcd": a, b and d match and x replaces c, so 3 of 4
    // are correct.
    QTest::keyClick(copyBox, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(copyBox->toPlainText(), "abxd") << "Ctrl+Return is no line break";
    EXPECT_EQ(window->result().correct, 3);
    auto* summary = window->findChild<QLabel*>("resultSummary");
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->isVisible());
    // 3 / 4 = 75.0 %, shown with one decimal.
    EXPECT_EQ(summary->text(), "Accuracy: 75.0 % (3 of 4 characters correct)");
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(summary);
    // The Notification role lets a screen reader announce the summary, and its accessible name
    // matches its visible text.
    EXPECT_EQ(spoken->role(), QAccessible::Notification);
    EXPECT_EQ(spoken->text(QAccessible::Name), summary->text());
    // That it is spoken (shown anew after every check) is seen on the real bus only:
    // scripts/a11y-bus-test.sh.

    // Under a modal box the keys do nothing.
    QDialog box(window);
    // The modal dialog takes the keys, so F5 pressed on it must not start playback.
    box.setModal(true);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    QTest::keyClick(&box, Qt::Key_F5);
    EXPECT_FALSE(state().Running);
    box.hide();

    // A Koch lesson puts the focus back in the copy box.
    window->findChild<QPushButton*>("clearButton")->setFocus();
    window->beginCopy(training::ExerciseContext::ofLesson(3, 0.9));
    EXPECT_TRUE(copyBox->hasFocus());
}

TEST_F(Training, KochLessonSetsTheFieldsHidesTheTextAndStartsASecondLater) {
    trigger("Kochcourse1");
    auto* course = find<ui::KochCourseWindow>("KochCourseWindow");
    ASSERT_NE(course, nullptr);
    EXPECT_TRUE(course->isVisible());
    EXPECT_TRUE(form->isEnabled()) << "not modal";
    course->findChild<QSpinBox*>("lessonLength")->setValue(1);

    QElapsedTimer sinceStart;
    sinceStart.start();
    course->startLesson();
    // Edit 2 holds the speed, as runText uses it for wpm; the lesson writes 20 there and 10 into
    // edit 3, and ticks checkbox 1.
    EXPECT_EQ(edit(2)->text(), "20");
    EXPECT_EQ(edit(3)->text(), "10");
    EXPECT_TRUE(checkBox(1)->isChecked());
    EXPECT_FALSE(memo()->toPlainText().isEmpty());
    EXPECT_TRUE(copyWindow()->isVisible());
    EXPECT_TRUE(positions.empty()) << "the playback waits a second";
    EXPECT_TRUE(dialogs.errors.isEmpty());

    // The wait allows up to 3000 ms, but the first step must not come before about a second has
    // passed; 950 leaves 50 ms of timer slack.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !positions.empty(); }, 3000));
    EXPECT_GE(sinceStart.elapsed(), 950);
    EXPECT_EQ(positions.front(), 1) << "from the first character";
    EXPECT_EQ(memo()->textColour(), QColor(255, 251, 240)) << "hidden (cream)";
    click(9);
    // Even after button 9 stops the lesson, the copy window has recorded the characters that were
    // sent.
    EXPECT_GT(copyWindow()->result().sentChars, 0);
    auto* outcome = course->findChild<QLabel*>("message");
    EXPECT_TRUE(outcome->text().startsWith("Lesson 1:")) << outcome->text().toStdString();

    // Any other text is no lesson: its check leaves the course alone.
    outcome->clear();
    // Button 6 resets, which clears the text, as the reset cases of the main window show.
    click(6);
    typeText("ab");
    click(1);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(copyWindow()->result().sent, "ab");
    EXPECT_TRUE(outcome->text().isEmpty()) << outcome->text().toStdString();
}

TEST_F(Training, ALessonStopsWhatPlays_AndStartsOnceEvenWithAutoPlayTicked) {
    // Counts the playbacks that start, ended or not.
    struct Starts : engine::KeyingRecord {
        void playbackStarted() override { ++count; }
        void characterKeyed(std::uint8_t, const engine::KeyingSettings&) override {}
        void playbackEnded() override { ++ended; }
        int count = 0;
        int ended = 0;
    } starts;
    // The network window hooks into the form, and its On button ticks AutoPlay, which must not add
    // a second start to the lesson's.
    ui::TForm2 network(*form, *form, form.get());
    form->attachNetworkWindow(&network, &network);
    typeText("paris paris paris");
    network.findChild<QLineEdit*>("Edit3")->setText("0");
    network.findChild<QPushButton*>("BitBtn1")->click();  // On: AutoPlay is ticked
    ASSERT_TRUE(network.findChild<QCheckBox*>("CheckBox1")->isChecked());
    click(1);
    ASSERT_TRUE(state().Running);
    trigger("Kochcourse1");
    auto* course = find<ui::KochCourseWindow>("KochCourseWindow");
    ASSERT_NE(course, nullptr);
    course->findChild<QSpinBox*>("lessonLength")->setValue(1);
    // The listener is added after the practice run started, so count sees only the lesson's start
    // and ended sees only the practice run that the lesson stops.
    form->player().addRecordListener(starts);

    course->startLesson();
    EXPECT_FALSE(state().Running) << "stopped as \"Stop\" stops it";
    EXPECT_EQ(starts.ended, 1);
    EXPECT_TRUE(copyWindow()->isVisible());
    // Positions from before the lesson are kept, so the lesson's first step sits at this index.
    const std::size_t before = positions.size();
    ASSERT_TRUE(testsupport::waitUntil([&] { return starts.count > 0; }, 3000));
    QTest::qWait(1500);  // past the second an auto-play would have waited
    EXPECT_EQ(starts.count, 1) << "one start only";
    ASSERT_GT(positions.size(), before);
    EXPECT_EQ(positions[before], 1) << "from the first character";
    click(9);
    // Removed before the stack object starts goes out of scope at the end of the test.
    form->player().removeRecordListener(starts);
    EXPECT_EQ(copyWindow()->context().kind, training::ExerciseKind::Lesson);
}

TEST_F(Training, KochLessonWithAFieldLeftInvalidShowsTheErrorAndStartsNothing) {
    retype(1, "7x0");
    typeText("old text");
    dialogs.errors.clear();  // typing the tone already complained
    trigger("Kochcourse1");
    auto* course = find<ui::KochCourseWindow>("KochCourseWindow");
    ASSERT_NE(course, nullptr);
    course->startLesson();
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains("'7x0' is not a valid integer value"))
        << dialogs.errors[0].toStdString();
    EXPECT_EQ(memo()->toPlainText(), "old text");
    // 1300 ms is past the second that a lesson waits, so any start would have shown in positions.
    QTest::qWait(1300);
    EXPECT_TRUE(positions.empty());
    // Checkbox 1, which a started lesson ticks, stays unticked.
    EXPECT_FALSE(checkBox(1)->isChecked());
}

TEST_F(Training, SpeedDrillStopsThePracticeAndKeysOnTheMainOutputWithItsTone) {
    // The drill must key with this 880 Hz tone from the main window.
    retype(1, "880");
    typeText("paris paris paris");
    click(1);
    ASSERT_TRUE(state().Running);
    trigger("Speeddrill1");
    auto* drill = find<ui::SpeedDrillWindow>("SpeedDrillWindow");
    ASSERT_NE(drill, nullptr);
    EXPECT_TRUE(drill->isVisible());
    EXPECT_TRUE(form->isEnabled()) << "not modal";
    // Start speed 40 matches the 40, 40 passed to elementTiming below.
    drill->findChild<QSpinBox*>("startSpeed")->setValue(40);
    output.timeline.clear();
    drill->startRun();
    EXPECT_FALSE(state().Running) << "the practice text does not key with the drill";
    // These are the main-window steps so far; the drill must add none.
    const std::size_t mainSteps = positions.size();

    ASSERT_TRUE(testsupport::waitUntil([&] {
        return std::any_of(output.timeline.begin(), output.timeline.end(), [](const auto& e) {
            return e.kind == testsupport::TimelineEvent::Kind::Tone;
        });
    }));
    // The first character of the drill is not known, so its first tone must equal either the
    // sound-card dot or the dash at 40 wpm.
    const engine::ElementTiming timing =
        engine::elementTiming(engine::OutputDevice::SoundCard, 40, 40);
    // Same mapping as the slider tests: the amplitude is 127 minus the TrackBar1 position.
    const int amplitude = 127 - find<toolkit::TrackBar>("TrackBar1")->value();
    const int sampleRate = edit(8)->text().toInt();
    const auto dot = testsupport::TimelineEvent::tone(880, timing.dotMs, amplitude, sampleRate);
    const auto dash = testsupport::TimelineEvent::tone(880, timing.dashMs, amplitude, sampleRate);
    const auto tone = std::find_if(
        output.timeline.begin(), output.timeline.end(),
        [](const auto& e) { return e.kind == testsupport::TimelineEvent::Kind::Tone; });
    EXPECT_TRUE(*tone == dot || *tone == dash);
    EXPECT_EQ(positions.size(), mainSteps)
        << "the main window's monitor shows nothing of the drill";

    // "Run" of the main window (F5 works in every window) stops the item.
    typeText("eeee");
    // This is the index of the main run's first event, so only its own events are searched.
    const std::size_t mainStart = output.timeline.size();
    click(1);
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(std::none_of(output.timeline.begin() + static_cast<std::ptrdiff_t>(mainStart),
                             output.timeline.end(),
                             [&](const auto& e) { return e == dot || e == dash; }))
        << "the drill and the practice text never key at once";

    QApplication::setActiveWindow(drill);
    // Escape in the active drill window ends the run, which the summary reports as "Run over".
    QTest::keyClick(drill, Qt::Key_Escape);
    EXPECT_TRUE(drill->findChild<QLabel*>("summary")->text().startsWith("Run over"));
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(Training, SpeedDrillWithAFieldLeftInvalidShowsTheErrorAndKeysNothing) {
    retype(1, "7x0");
    dialogs.errors.clear();  // typing the tone already complained
    trigger("Speeddrill1");
    auto* drill = find<ui::SpeedDrillWindow>("SpeedDrillWindow");
    ASSERT_NE(drill, nullptr);
    output.timeline.clear();
    drill->startRun();
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains("'7x0' is not a valid integer value"))
        << dialogs.errors[0].toStdString();
    QTest::qWait(300);
    EXPECT_TRUE(output.timeline.empty());
    // The answer box stays disabled because no item was keyed.
    EXPECT_FALSE(drill->findChild<QLineEdit*>("answer")->isEnabled());
}

TEST_F(Training, F1FromAnyWindowOpensTheManualWhichKeepsItsPlaceWhenClosed) {
    QMenu* menu = find<QMenu>("Training1");
    QAction* item = find<QAction>("Manual1");
    // Manual1 is an entry of the Training menu, labelled Manual and bound to F1.
    ASSERT_TRUE(menu->actions().contains(item));
    EXPECT_EQ(item->text(), "Manual");
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_F1));

    // Every other window open, so that any key they take is counted too.
    for (QAction* other : menu->actions()) {
        // Opening every other entry's window puts them among the form's children, so the searches
        // below see their actions, shortcuts and buttons.
        if (other != item && !other->isSeparator()) other->trigger();
    }
    int takingF1 = 0;
    const auto count = [&](const QKeySequence& keys) {
        if (keys == QKeySequence(Qt::Key_F1)) ++takingF1;
    };
    // Every F1 binding is counted: each shortcut of each action, each QShortcut and each button
    // shortcut.
    for (const QAction* action : form->findChildren<QAction*>()) {
        for (const QKeySequence& keys : action->shortcuts()) count(keys);
    }
    for (const QShortcut* shortcut : form->findChildren<QShortcut*>()) count(shortcut->key());
    for (const QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
        count(button->shortcut());
    }
    EXPECT_EQ(takingF1, 1) << "F1 is the manual's alone";

    // From a training window in front of the main window.
    auto* drill = find<QWidget>("SpeedDrillWindow");
    QApplication::setActiveWindow(drill);
    ASSERT_TRUE(QTest::qWaitForWindowActive(drill));
    // F1 pressed in the drill window must reach the one action that takes it.
    QTest::keyClick(drill, Qt::Key_F1);
    auto* manual = find<ui::ManualWindow>("ManualWindow");
    ASSERT_NE(manual, nullptr);
    EXPECT_TRUE(manual->isVisible());
    // The offscreen platform leaves activation to the test.
    QApplication::setActiveWindow(manual);
    ASSERT_TRUE(QTest::qWaitForWindowActive(manual));
    EXPECT_EQ(manual->windowTitle(), "Dravelkine manual");
    // The manual text holds the focus, so the Escape below goes to it.
    EXPECT_EQ(QApplication::focusWidget(), manual->findChild<QTextBrowser*>("manualText"));

    manual->setGeometry(QRect(QPoint(40, 50), QSize(500, 400)));
    // The geometry is read back rather than taken from the requested rect, so the check compares
    // against what the window actually took.
    const QRect placed = manual->geometry();
    // Escape only hides the manual, so the action shows the same window again at the same place.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(manual->isVisible());
    item->trigger();
    EXPECT_TRUE(manual->isVisible());
    EXPECT_EQ(find<ui::ManualWindow>("ManualWindow"), manual) << "the same window again";
    EXPECT_EQ(manual->geometry(), placed);
}

}  // namespace
}  // namespace uitest
