/*
 * Tests the window's keyboard commands. F5, F6 and F7 click Button1, Button4 and Button9 from
 * whichever control has the focus, but only while the button is enabled. Alt with a letter opens
 * the menu bar entries, and Alt+N runs the Network command. press gives a control the focus before
 * clicking the key so the shortcut is tried from there, and the positions log kept by the fixture
 * shows which characters were read in which order.
 */
#include <QAccessible>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>

#include "Form1Fixture.h"

namespace uitest {
namespace {

using Keyboard = Form1Test;

/// A key pressed where the user works: in the practice text.
void press(QWidget* focus, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    focus->setFocus();
    QTest::keyClick(focus, key, modifiers);
}

TEST_F(Keyboard, F5RunsF6PausesF7StopsBetweenCharacters) {
    struct Case {
        const char* name;
        Qt::Key haltKey;
        std::vector<int> positions;  ///< after F5 again
    };
    const Case cases[] = {
        {"F6, then F5: continues with the next character", Qt::Key_F6, {1, 2, 3, 4}},
        {"F7, then F5: starts again from the first character", Qt::Key_F7, {1, 2, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshWindow();
        useFastSpeed();
        typeText("abcd");
        click(9);
        press(memo(), Qt::Key_F5);
        EXPECT_TRUE(state().Running);
        // Two logged steps mean the run is in its second character when the halt key is pressed.
        ASSERT_TRUE(testsupport::waitUntil([&] { return positions.size() >= 2; }));
        press(memo(), c.haltKey);
        EXPECT_FALSE(state().Running);
        // At the fast settings further steps would appear within 30 ms if the halt did not hold.
        testsupport::runEventsFor(30);
        EXPECT_EQ(positions.size(), 2u) << "halted after the current character";

        press(memo(), Qt::Key_F5);
        ASSERT_TRUE(waitForEnd());
        // F6 resumes at character 3 after 1 and 2; F7 restarts, so 1 and 2 are read a second time
        // before 3 and 4.
        EXPECT_EQ(positions, c.positions);
        EXPECT_EQ(memo()->text(), "abcd") << "the keys type nothing";
        EXPECT_TRUE(memo()->hasFocus()) << "the keys leave the focus where it was";
    }
}

TEST_F(Keyboard, KeysClickOnlyEnabledButtons) {
    const std::pair<Qt::Key, int> keys[] = {{Qt::Key_F5, 1}, {Qt::Key_F6, 4}, {Qt::Key_F7, 9}};
    for (const auto& [key, number] : keys) {
        SCOPED_TRACE(number);
        QSignalSpy clicks(button(number), &QPushButton::clicked);
        button(number)->setEnabled(false);
        press(memo(), key);
        EXPECT_EQ(clicks.count(), 0);
        button(number)->setEnabled(true);
        // Pressing from Edit1 shows the key works from any control of the window, not just the
        // practice text.
        press(edit(1), key);
        EXPECT_EQ(clicks.count(), 1) << "from any control of the window";
    }
}

TEST_F(Keyboard, AltLetterOpensTheMenuBarEntries) {
    QWidget network;
    // A plain widget is attached as the network window so Alt+N has something to show, and it is
    // detached at the end before the stack widget goes away.
    form->attachNetworkWindow(&network, nullptr);
    const std::pair<Qt::Key, const char*> menus[] = {
        {Qt::Key_F, "help1"}, {Qt::Key_R, "R1"}, {Qt::Key_T, "Training1"}, {Qt::Key_H, "Help2"}};
    for (const auto& [key, name] : menus) {
        SCOPED_TRACE(name);
        auto* menu = find<QMenu>(name);
        press(memo(), key, Qt::AltModifier);
        EXPECT_TRUE(testsupport::waitUntil([&] { return menu->isVisible(); }));
        menu->hide();
    }
    press(memo(), Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(network.isVisible()) << "Alt+N runs the Network command";
    form->attachNetworkWindow(nullptr, nullptr);
}

TEST_F(Keyboard, MenuBarEntriesReadAsTheirCaptions) {
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form->menuBar());
    ASSERT_NE(bar, nullptr);
    const QString captions[] = {"File", "Random", "Network", "Training", "Help"};
    ASSERT_EQ(bar->childCount(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(captions[i].toStdString());
        EXPECT_EQ(bar->child(i)->text(QAccessible::Name), captions[i]);
        // The mnemonic of each menu text must be Alt plus the first letter of its caption.
        EXPECT_EQ(QKeySequence::mnemonic(form->menuBar()->actions()[i]->text()),
                  QKeySequence(Qt::ALT | captions[i][0].unicode()));
    }
}

}  // namespace
}  // namespace uitest
