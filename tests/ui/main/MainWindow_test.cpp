/*
 * Tests the main window's start-up defaults, menu bar, tab order and accessible names. It also
 * tests how the practice text and the entry fields react to edits and to leaving the focus, and
 * checks the built-in program icon at several sizes. FakeReceivedTextOptions lets a test switch
 * the two options the form reads through net::ReceivedTextOptions once attached with
 * attachNetworkWindow. Tests that attach one detach it again before the stack object goes away.
 * Errors and messages land in the fixture's recording dialogs, so they can be compared as strings.
 */
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>

#include "Form1Fixture.h"
#include "net/MainWindowLink.h"
#include "ui/main/ProgramIcon.h"

namespace uitest {
namespace {

// Both answers come straight from the public fields, so a test can flip them between calls.
class FakeReceivedTextOptions : public net::ReceivedTextOptions {
public:
    bool hideMessageText() const override { return hide; }
    bool autoPlayOn() const override { return autoPlay; }
    bool hide = false;
    bool autoPlay = false;
};

using MainWindow = Form1Test;

TEST_F(MainWindow, StartsWithTheDefaultsOfTheLayout) {
    EXPECT_EQ(form->windowTitle(), "Dravelkine    2.03");
    EXPECT_EQ(form->centralWidget()->size(), QSize(700, 502));
    // Equal minimum and maximum sizes fix the window's size.
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "the window must not be resizable";
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);

    EXPECT_TRUE(memo()->text().isEmpty());
    EXPECT_TRUE(edit(5)->text().isEmpty());
    EXPECT_TRUE(edit(6)->text().isEmpty());
    EXPECT_TRUE(edit(5)->isReadOnly());
    EXPECT_FALSE(button(1)->isEnabled());
    EXPECT_TRUE(panel(2)->caption().isEmpty());
    EXPECT_EQ(panel(2)->colour(), cream);
    EXPECT_EQ(panel(2)->font().pixelSize(), 32);

    // 32767 is the maximum length QLineEdit has when none is set.
    const struct {
        int edit;
        const char* text;
        int maxLength;
        const char* accessibleName;
    } fields[] = {
        {1, "750", 4, "Tone  HZ :"},     {2, "12", 2, "Speed  (wpm) :"},
        {3, "12", 3, "Spacing (wpm) :"}, {7, "5", 2, "Block :"},
        {8, "3000", 5, "Tone Quality "}, {4, "", 32767, "Fill in with char"},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.edit);
        EXPECT_EQ(edit(f.edit)->text(), f.text);
        EXPECT_EQ(edit(f.edit)->maxLength(), f.maxLength);
        EXPECT_EQ(edit(f.edit)->accessibleName(), f.accessibleName);
    }
    EXPECT_EQ(edit(8)->toolTip(), "Sampling frequency 3000 to 99999");

    for (int n : {1, 2, 3, 4, 5}) EXPECT_FALSE(checkBox(n)->isChecked()) << n;
    EXPECT_TRUE(radio(1)->isChecked());
    EXPECT_FALSE(radio(2)->isChecked());
    // Slider position 120 goes with amplitude 7 below; the volume tests rely on the same relation.
    EXPECT_EQ(slider()->value(), 120);
    EXPECT_TRUE(slider()->isVisible());

    const std::pair<int, int> timers[] = {{1, 30}, {2, 30}, {3, 60}, {4, 1000}};
    for (const auto& [n, interval] : timers) {
        EXPECT_FALSE(timer(n)->isEnabled()) << n;
        EXPECT_EQ(timer(n)->interval(), interval) << n;
    }

    EXPECT_TRUE(state().Running);
    EXPECT_EQ(state().Position, 0);
    EXPECT_EQ(state().TextLength, 0);
    EXPECT_EQ(state().GroupSize, 5);
    EXPECT_EQ(state().Settings.amplitude, 7);

    // Only the main window is shown at start; the network window is not opened.
    int visibleWindows = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) visibleWindows += window->isVisible();
    EXPECT_EQ(visibleWindows, 1);
}

TEST_F(MainWindow, MenuBarHoldsFileRandomNetworkTrainingHelp) {
    const QList<QAction*> items = form->menuBar()->actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0]->text(), "&File") << "Alt+F; reads as \"File\" (keyboard_test)";
    EXPECT_EQ(items[1]->text(), "&Random");
    EXPECT_EQ(items[2]->text(), "&Network");
    // A menu bar entry without a menu runs its command directly when chosen.
    EXPECT_EQ(items[2]->menu(), nullptr) << "Network is a command of its own";
    EXPECT_EQ(items[3]->text(), "&Training");
    EXPECT_EQ(items[4]->text(), "&Help");
    const std::pair<const char*, const char*> commands[] = {
        {"Print1", "Print"},
        {"azwith1", "a-z with aoa"},
        {"Mixofall1", "Mix of all + aoa"},
        {"Copycheck1", "Copy check..."},
        {"Kochcourse1", "Koch course..."},
        {"Speeddrill1", "Speed drill..."},
        {"AboutDravelkine1", "About Dravelkine"},
    };
    for (const auto& [name, caption] : commands) {
        auto* action = find<QAction>(name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), caption);
    }
}

TEST_F(MainWindow, TabKeyFollowsTheOrderOfTheLayout) {
    const QStringList expected = {
        "Memo1",     "Button2",   "Button3",   "Button7",   "Button5",      "Edit7",
        "Button1",   "Button4",   "Button6",   "CheckBox1", "CheckBox3",    "CheckBox2",
        "Button9",   "CheckBox4", "CheckBox5", "Edit5",     "Edit6",        "Edit1",
        "Edit2",     "Edit3",     "Edit4",     "Button8",   "RadioButton1", "RadioButton2",
        "TrackBar1", "Edit8"};
    QStringList chain;
    QWidget* widget = memo();
    // The focus chain is circular, so the walk stops on returning to Memo1; the cap of 60 ends it
    // if the chain never comes back. Only widgets that accept Tab focus are recorded.
    do {
        if (widget->focusPolicy() & Qt::TabFocus) chain << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != memo() && chain.size() < 60);
    EXPECT_EQ(chain, expected);
}

TEST_F(MainWindow, EveryControlHasItsNameAndAnAccessibleName) {
    for (QWidget* widget : form->centralWidget()->findChildren<QWidget*>()) {
        // Unnamed widgets, Qt's internal ones, plain labels other than panels, and children of
        // scroll areas such as viewports need no accessible name.
        if (widget->objectName().isEmpty() || widget->objectName().startsWith("qt_")) continue;
        if (qobject_cast<QLabel*>(widget) && !qobject_cast<toolkit::Panel*>(widget)) continue;
        if (widget->parent() && widget->parent()->inherits("QAbstractScrollArea")) continue;
        EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
    }
    EXPECT_EQ(button(1)->accessibleName(), "Run");
    EXPECT_EQ(checkBox(3)->accessibleName(), "Repeat ");
}

TEST_F(MainWindow, PracticeTextChangeCountsCharactersAndEnablesRun) {
    typeText("e");
    EXPECT_EQ(edit(5)->text(), "Char: 1");
    EXPECT_TRUE(button(1)->isEnabled());

    QTest::keyClick(memo(), Qt::Key_Backspace);
    EXPECT_EQ(edit(5)->text(), "Char: 0");
    EXPECT_TRUE(button(1)->isEnabled()) << "deleting the text leaves Run enabled";

    typeText("ab");
    QTest::keyClick(memo(), Qt::Key_Return);
    typeText("c");
    // "ab", a line break and "c" count 5, so a line break counts as two characters, as the later
    // drop of the final break also shows with 4 becoming 2.
    EXPECT_EQ(edit(5)->text(), "Char: 5");
    EXPECT_EQ(state().TextLength, 5);
}

TEST_F(MainWindow, ChangeHandlerRunsOncePerChange_NoneForEqualTextOrClearing) {
    // The auto-play clause enables Timer4 on every change: a visible trace of the handler.
    FakeReceivedTextOptions options;
    // With auto-play on, every run of the change handler enables Timer4, which makes each run
    // visible.
    options.autoPlay = true;
    form->attachNetworkWindow(nullptr, &options);
    QSignalSpy changes(memo(), &QPlainTextEdit::textChanged);

    // Assigning the text it already has sends no change notification, and clearing the text does
    // not run the handler.
    memo()->assign(memo()->text());
    EXPECT_EQ(changes.count(), 0);
    form->clearPracticeText();
    EXPECT_FALSE(timer(4)->isEnabled());

    form->appendPracticeLine("ab");
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(edit(5)->text(), "Char: 4");
    EXPECT_TRUE(timer(4)->isEnabled());
    form->dropFinalLineBreak();
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(memo()->text(), "ab");
    EXPECT_EQ(edit(5)->text(), "Char: 2");
    form->appendPracticeText("cd");
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(edit(5)->text(), "Char: 4");
    form->attachNetworkWindow(nullptr, nullptr);
}

TEST_F(MainWindow, HideMessageTextTurnsPracticeTextWhiteOnEveryChange) {
    FakeReceivedTextOptions options;
    form->attachNetworkWindow(nullptr, &options);
    typeText("a");
    EXPECT_EQ(memo()->textColour(), black);
    options.hide = true;
    form->appendPracticeLine("b");
    EXPECT_EQ(memo()->textColour(), QColor(255, 255, 255));
    EXPECT_FALSE(timer(4)->isEnabled()) << "auto-play is off";
    form->attachNetworkWindow(nullptr, nullptr);
}

TEST_F(MainWindow, ToneFieldIsCappedAt5000AndReportsNonIntegers) {
    struct Case {
        QString typed;
        QString shown;
        QStringList errors;
    };
    const Case cases[] = {
        {"7505", "5000", {}},
        {"5000", "5000", {}},
        {"4999", "4999", {}},
        {"0", "0", {}},
        {"", "", {"'' is not a valid integer value."}},
        {"7a", "7a", {"'7a' is not a valid integer value."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        retype(1, "750");
        dialogs.errors.clear();
        // end(false) moves the cursor to the end without selecting, so the key appends a fourth
        // digit instead of replacing the text.
        if (c.typed == "7505") {
            edit(1)->end(false);
            QTest::keyClick(edit(1), Qt::Key_5);  // the fourth digit typed into "750"
        } else {
            retype(1, c.typed);
        }
        EXPECT_EQ(edit(1)->text(), c.shown);
        EXPECT_EQ(dialogs.errors, c.errors);
    }
}

TEST_F(MainWindow, SpeedIsCopiedIntoSpacingOnEveryChange_SpacingEditsStayApart) {
    QStringList spacing;
    QObject::connect(edit(3), &QLineEdit::textChanged,
                     [&](const QString& text) { spacing << text; });
    retype(2, "20");
    // Spacing follows each keystroke of the speed: "2" and then "20".
    EXPECT_EQ(spacing, (QStringList{"2", "20"}));
    retype(3, "5");
    EXPECT_EQ(edit(2)->text(), "20");
    EXPECT_EQ(edit(3)->text(), "5");
    retype(2, "");
    EXPECT_EQ(edit(3)->text(), "") << "copied without any test";
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(MainWindow, LeavingSampleRateFieldRaisesItTo3000) {
    struct Case {
        QString typed;
        QString shown;
        QStringList errors;
    };
    const Case cases[] = {
        {"2999", "3000", {}},
        {"-1", "3000", {}},
        {"99999", "99999", {}},
        {"3000", "3000", {}},
        {"abc", "abc", {"'abc' is not a valid integer value."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        dialogs.errors.clear();
        retype(8, c.typed);
        EXPECT_EQ(edit(8)->text(), c.typed) << "nothing happens before the field is left";
        // Giving the practice text the focus makes the sample-rate field lose it, which is when
        // values below 3000 are raised and non-integers reported.
        memo()->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(edit(8)->text(), c.shown);
        EXPECT_EQ(dialogs.errors, c.errors);
    }
}

TEST_F(MainWindow, HideCharacterFeedbackGreysTheCharacterPanel) {
    checkBox(2)->click();
    EXPECT_EQ(panel(2)->colour(), QColor(128, 128, 128));
    checkBox(2)->click();
    EXPECT_EQ(panel(2)->colour(), cream);
}

TEST_F(MainWindow, AboutShowsOneMessageAndChangesNothing) {
    find<QAction>("AboutDravelkine1")->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith("Dravelkine"));
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_TRUE(memo()->text().isEmpty());
    EXPECT_FALSE(button(1)->isEnabled());
}

TEST_F(MainWindow, NetworkCommandShowsTheAttachedWindowOnlyWhenHidden) {
    QWidget network;
    int shows = 0;
    // Counts Show events on the network window; the filter returns false so the event still
    // reaches the widget.
    struct ShowCounter : QObject {
        int* count;
        explicit ShowCounter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Show) ++*count;
            return false;
        }
    } counter(&shows);
    network.installEventFilter(&counter);
    form->attachNetworkWindow(&network, nullptr);

    auto* command = find<QAction>("ools1");
    command->trigger();
    EXPECT_TRUE(network.isVisible());
    // A second trigger while the window is visible must not show it again, so the count stays at
    // 1.
    command->trigger();
    EXPECT_EQ(shows, 1);
    form->attachNetworkWindow(nullptr, nullptr);
}

TEST(ProgramIcon, IsBuiltInAtEverySizeFrom16To256) {
    const QIcon icon = ui::programIcon();
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        // The pixel at half width and one eighth height, for example (8, 2) at size 16, must be
        // opaque.
        EXPECT_EQ(image.pixelColor(size / 2, size / 8).alpha(), 255) << "not a blank image";
    }
}

}  // namespace
}  // namespace uitest
