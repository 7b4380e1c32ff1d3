/*
 * Tests the text generators of the main window. Each button or menu item fills the practice text
 * with five-character groups, each followed by a space, drawn from its own character set. The
 * Block field sets the group size when the focus leaves it, and the fill-in command draws from the
 * typed set. Generating during a playback keeps the reading position. groupsOf splits the text
 * back into groups after engine::toCp1252 turns it into bytes, so alphabets can be written as byte
 * strings; each table row starts from freshWindow.
 */
#include <QAction>
#include <QLabel>
#include <QSignalSpy>

#include "Form1Fixture.h"
#include "engine/PracticeText.h"

namespace uitest {
namespace {

using Generators = Form1Test;

/// The practice text split into its groups (every group ends in one space).
std::vector<std::string> groupsOf(const std::string& text) {
    // Each space closes a group. For example "ab cd " gives {"ab", "cd"} with start ending at 6,
    // the text size; consecutive spaces give empty groups, and a tail without a space is dropped
    // and fails the check.
    std::vector<std::string> groups;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') {
            groups.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    EXPECT_EQ(start, text.size()) << "the text must end with a space";
    return groups;
}

TEST_F(Generators, EachControlFillsTheTextWithItsGroups_AndNotifiesAsTheTextChanges) {
    // notifications is the expected number of textChanged signals for one generation; the azwith1
    // row expects one per generated character, 2400 for 400 groups.
    const struct {
        const char* control;  ///< button or menu item
        int groups;
        const char* alphabet;
        int notifications;
    } cases[] = {
        {"Button2", 500, "abcdefghijklmnopqrstuvwxyz", 1},
        {"Button3", 500, "0123456789", 1},
        {"Button5", 500, "0123456789abcdefghijklmnopqrstuvwxyz", 1},
        // Drawn capitals are set first, then lowercased: a second change.
        {"Button7", 1500, "+,-./0123456789:;<=>?@abcdefghijklmnopqrstuvwxy", 2},
        {"azwith1", 400, "abcdefghijklmnopqrstuvwxyz\xe5\xe6\xf8", 400 * 6},
        {"Mixofall1", 500, "+,-./0123456789:;<=>?@abcdefghijklmnopqrstuvwxyz\xe5\xe6", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        freshWindow();
        QSignalSpy changes(memo(), &QPlainTextEdit::textChanged);
        // Menu items are found as QActions; anything else is clicked as a push button.
        if (auto* action = form->findChild<QAction*>(c.control)) {
            action->trigger();
        } else {
            find<QPushButton>(c.control)->click();
        }
        const std::string text = engine::toCp1252(memo()->text());
        EXPECT_EQ(changes.count(), c.notifications);
        // Each group is five characters plus its space, so 500 groups give 3000 characters and
        // "Char: 3000".
        EXPECT_EQ(state().TextLength, c.groups * 6);
        EXPECT_EQ(edit(5)->text(), QString("Char: %1").arg(c.groups * 6));
        EXPECT_TRUE(button(1)->isEnabled());
        const auto groups = groupsOf(text);
        EXPECT_EQ(groups.size(), static_cast<std::size_t>(c.groups));
        for (const auto& group : groups) {
            ASSERT_EQ(group.size(), 5u) << group;
            ASSERT_EQ(group.find_first_not_of(c.alphabet), std::string::npos) << group;
        }
    }
}

TEST_F(Generators, BlockTakesEffectWhenTheFocusLeavesIt) {
    edit(7)->setFocus();
    retype(7, "$F");
    // A real mouse click moves the focus before clicking, so Block's focus-out applies "$F" before
    // Button2 generates; the test expects group size 15 from it.
    QTest::mouseClick(button(2), Qt::LeftButton);  // moves the focus first
    EXPECT_EQ(state().GroupSize, 15);
    EXPECT_EQ(groupsOf(engine::toCp1252(memo()->text())).front().size(), 15u);

    retype(7, "-3");
    QTest::mouseClick(button(3), Qt::LeftButton);
    // A block of -3 still yields 500 groups, each an empty string followed by its space.
    EXPECT_EQ(memo()->text(), QString(500, ' '));

    retype(7, "ab");
    // Moving the focus alone, with no click, is enough to raise the error dialog for the bad
    // block.
    button(2)->setFocus();
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_EQ(dialogs.errors[0], "'ab' is not a valid integer value.");
    EXPECT_EQ(state().GroupSize, -3) << "a bad block keeps the previous group size";
    EXPECT_EQ(edit(7)->text(), "ab");
}

TEST_F(Generators, FillInDrawsFromTheTypedSet_AndAnEmptySetOnlyEmptiesTheText) {
    edit(4)->setFocus();
    QTest::keyClicks(edit(4), "ab");
    EXPECT_EQ(find<QLabel>("Label4")->text(), "2");
    EXPECT_EQ(state().FillSetLength, 2);
    click(8);
    const auto groups = groupsOf(engine::toCp1252(memo()->text()));
    EXPECT_EQ(groups.size(), 500u);
    for (const auto& group : groups) ASSERT_EQ(group.find_first_not_of("ab"), std::string::npos);

    retype(4, "");
    EXPECT_EQ(find<QLabel>("Label4")->text(), "0");
    QSignalSpy changes(memo(), &QPlainTextEdit::textChanged);
    click(8);
    EXPECT_TRUE(memo()->text().isEmpty());
    EXPECT_EQ(changes.count(), 0);
    // Emptying the text through the empty fill-in set sends no change notification, so the count
    // still shows the earlier 3000.
    EXPECT_EQ(edit(5)->text(), "Char: 3000") << "the count keeps the previous text's state";
    EXPECT_TRUE(button(1)->isEnabled());
}

TEST_F(Generators, GeneratingDuringAPlaybackKeepsItsPosition) {
    useFastSpeed();
    memo()->assign("eeeeeeeeee");
    click(1);
    // Waiting until position 3 makes sure the switch to digits happens in the middle of the run.
    ASSERT_TRUE(testsupport::waitUntil([&] { return state().Position >= 3; }));
    click(3);  // digits now
    const int position = state().Position;
    const std::size_t stepsBefore = positions.size();
    // Clearing the timeline keeps only the sounds played after the switch.
    output.timeline.clear();
    ASSERT_TRUE(testsupport::waitUntil([&] { return state().Position > position + 2; }));
    EXPECT_TRUE(state().Running);
    ASSERT_GT(positions.size(), stepsBefore);
    EXPECT_EQ(positions[stepsBefore], position) << "the next step reads the new text in place";
    ASSERT_FALSE(output.timeline.empty());
    // Digits are all five elements long; "e" has one.
    int tones = 0;
    for (const auto& event : output.timeline) tones += event.kind == TimelineEvent::Kind::Tone;
    // Each digit has five elements and "e" has one, so at least five tones prove the new text is
    // being read.
    EXPECT_GE(tones, 5);
    // Button9, which F7 clicks in the keyboard tests, ends the run before the fixture tears down.
    click(9);
}

}  // namespace
}  // namespace uitest
