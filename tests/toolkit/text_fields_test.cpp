/*
 * Checks LineEdit and TextArea: their change signals fire only on real changes and before the
 * changing call returns, and TextArea's length counts its text in Windows-1252 form, each line
 * break as two. The LongParagraph tests append paragraphs long enough that the area splits them
 * across several document blocks. Text, length, shown lines, line count, editing keys, copying and
 * the accessibility interface must then match a plain QPlainTextEdit holding one block per
 * paragraph, as if no split existed.
 */
#include <gtest/gtest.h>
#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "engine/PracticeText.h"
#include "toolkit/LineEdit.h"
#include "toolkit/TextArea.h"

namespace {

TEST(LineEditAssign, EqualTextDoesNothing_OtherTextRunsHandlerBeforeReturning) {
    // assign with equal text emits nothing; with new text the handler has run by the time assign
    // returns and sees the new text.
    toolkit::LineEdit field(QStringLiteral("750"));
    QString seenInHandler;
    int changes = 0;
    QObject::connect(&field, &QLineEdit::textChanged, [&] {
        ++changes;
        seenInHandler = field.text();
    });

    field.assign(QStringLiteral("750"));
    EXPECT_EQ(changes, 0);

    field.assign(QStringLiteral("5000"));
    EXPECT_EQ(changes, 1);  // already run when assign returned
    EXPECT_EQ(seenInHandler, "5000");
}

TEST(LineEditTyping, EveryKeyRaisesOneChange) {
    toolkit::LineEdit field;
    QSignalSpy changes(&field, &QLineEdit::textChanged);
    QTest::keyClicks(&field, QStringLiteral("20"));
    QTest::keyClick(&field, Qt::Key_Backspace);
    // Two characters and one backspace give three changes, one per key.
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(field.text(), "2");
}

TEST(LineEditExit, RaisedWhenFocusMovesToAnotherControl_NotWhenWindowDeactivates) {
    // Only focus moving to another control, by Tab or mouse, raises exited; focus lost to another
    // window, a popup or the menu bar does not.
    const std::pair<Qt::FocusReason, int> cases[] = {
        {Qt::TabFocusReason, 1},   {Qt::MouseFocusReason, 1},   {Qt::ActiveWindowFocusReason, 0},
        {Qt::PopupFocusReason, 0}, {Qt::MenuBarFocusReason, 0},
    };
    for (const auto& [reason, expected] : cases) {
        toolkit::LineEdit field;
        QSignalSpy exits(&field, &toolkit::LineEdit::exited);
        QFocusEvent focusOut(QEvent::FocusOut, reason);
        // sendEvent delivers the focus-out directly, so no shown window or real focus change is
        // needed.
        QApplication::sendEvent(&field, &focusOut);
        EXPECT_EQ(exits.count(), expected) << "focus reason " << reason;
    }
}

class TextAreaTest : public ::testing::Test {
protected:
    toolkit::TextArea area;
    // Declared after area, so it is built after the area it watches and destroyed before it.
    QSignalSpy changes{&area, &QPlainTextEdit::textChanged};
};

TEST_F(TextAreaTest, AssignRaisesOneChangeOnlyWhenTextDiffers) {
    area.assign(QStringLiteral("Hello"));
    EXPECT_EQ(changes.count(), 1);
    area.assign(QStringLiteral("Hello"));
    EXPECT_EQ(changes.count(), 1);
    // A text differing only in case counts as a change.
    area.assign(QStringLiteral("hello\nworld"));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(area.text(), "hello\nworld");
}

TEST_F(TextAreaTest, ClearSilentlyRaisesNoChange) {
    area.assign(QStringLiteral("abc"));
    changes.clear();
    // clearSilently empties the area without a change, and length drops to 0.
    area.clearSilently();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(area.text().isEmpty());
    EXPECT_EQ(area.length(), 0);
}

TEST_F(TextAreaTest, AppendsRaiseExactlyOneChangeEach) {
    area.assign(QStringLiteral("ab"));
    changes.clear();
    area.appendLine(QStringLiteral("cd"));
    EXPECT_EQ(changes.count(), 1);
    area.appendText(QStringLiteral("e"));
    EXPECT_EQ(changes.count(), 2);
    // appendLine adds its text and then a line break, appendText only its text: "ab", then "cd"
    // and a break, then "e".
    EXPECT_EQ(area.text(), "abcd\ne");
}

TEST_F(TextAreaTest, AppendedTextReachesTheViewOnce_BeforeTheUserTypesAgain) {
    area.show();
    QApplication::setActiveWindow(&area);
    area.setFocus();
    area.moveCursor(QTextCursor::End);
    area.appendText(QStringLiteral("ab"));
    // The appended CR LF becomes one line break in text but counts two in length: "ab" 2, the
    // break 2, "c" 1, total 5.
    area.appendText(QStringLiteral("\r\nc"));
    EXPECT_EQ(area.length(), 5);
    EXPECT_EQ(changes.count(), 2);
    // Once pending events run, the document shows the appended text with one line break; the typed
    // d then lands at its end, adding one change and one character.
    QCoreApplication::processEvents();
    EXPECT_EQ(area.document()->toPlainText(), "ab\nc");
    QTest::keyClicks(&area, QStringLiteral("d"));
    EXPECT_EQ(area.text(), "ab\ncd");
    EXPECT_EQ(area.length(), 6);
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(TextAreaTest, DropFinalLineBreakRemovesTwoCharacters) {
    struct Case {
        QString before;
        QString after;
        int changes;
    };
    // dropFinalLineBreak takes off two characters, the width of a CR LF: a final line break goes
    // whole, "abc" loses "bc", a lone character goes, and an empty area stays as it is with no
    // change.
    const Case cases[] = {
        {"ab\ncd\n", "ab\ncd", 1},  // the CR LF of the last line
        {"abc", "a", 1},           {"\n", "", 1}, {"a", "", 1}, {"", "", 0},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty area with no change counted.
        area.clearSilently();
        area.appendText(c.before);
        changes.clear();
        area.dropFinalLineBreak();
        EXPECT_EQ(area.text(), c.after) << c.before.toStdString();
        EXPECT_EQ(changes.count(), c.changes) << c.before.toStdString();
    }
}

TEST_F(TextAreaTest, LengthCountsLineBreaksTwice_LikeTheWindows1252Text) {
    const QString texts[] = {
        "",
        "ab\nc",
        "\n\n",
        "Hello world\n",
        QString::fromUtf8("\xc3\xa4\xc3\xb6 \xe2\x82\xac"),       // ä ö €
        QString::fromUtf8("x\xf0\x9f\x98\x80y"),                  // an emoji: two UTF-16 units
        QString::fromUtf8("\xd0\x9f\xd1\x80\xd0\xb8\n\xd0\xb2"),  // Cyrillic
    };
    for (const auto& text : texts) {
        area.assign(text);
        // toCp1252 gives the length expected for each text, including characters outside Latin-1
        // and one that takes two UTF-16 units.
        EXPECT_EQ(static_cast<std::size_t>(area.length()), engine::toCp1252(area.text()).size())
            << text.toStdString();
    }
}

TEST_F(TextAreaTest, TypingRaisesOneChangePerKey_ShiftEnterIsAnOrdinaryLineBreak) {
    area.show();
    QTest::keyClicks(&area, QStringLiteral("ab"));
    // Shift+Return inserts the same line break as Return, so four keys give "ab\nc" of length 5
    // and four changes.
    QTest::keyClick(&area, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&area, QStringLiteral("c"));
    EXPECT_EQ(changes.count(), 4);
    EXPECT_EQ(area.text(), "ab\nc");
    EXPECT_EQ(area.length(), 5);
}

/// The lines a plain-text view shows, each with its text, laying out what it has not shown.
QStringList shownLines(const QPlainTextEdit& view) {
    QStringList lines;
    QAbstractTextDocumentLayout* layout = view.document()->documentLayout();
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        // The result is unused; asking for the bounding rect makes the layout lay out the block,
        // so blocks never shown still report their lines.
        layout->blockBoundingRect(block);
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const QTextLine line = block.layout()->lineAt(i);
            lines.append(block.text().mid(line.textStart(), line.textLength()));
        }
    }
    return lines;
}

/// Where two views' lines first differ; empty when they are the same.
std::string lineDifference(const QPlainTextEdit& view, const QPlainTextEdit& reference) {
    const QStringList lines = shownLines(view);
    const QStringList expected = shownLines(reference);
    for (qsizetype i = 0; i < std::max(lines.size(), expected.size()); ++i) {
        // A view with fewer lines reads "(none)" past its end, so a missing line shows up as a
        // difference too.
        const QString line = lines.value(i, QStringLiteral("(none)"));
        const QString wanted = expected.value(i, QStringLiteral("(none)"));
        if (line != wanted) {
            return "line " + std::to_string(i) + ": \"" + line.toStdString() + "\", not \"" +
                   wanted.toStdString() + "\"";
        }
    }
    return {};
}

// Repeats piece and cuts the result to length: "abc" to 7 gives "abcabca".
QString repeated(const QString& piece, qsizetype length) {
    QString text;
    while (text.size() < length) text += piece;
    text.truncate(length);
    return text;
}

/// A text area shown at the main window's size, and a plain view beside it holding the same
/// text in one block per paragraph.
class LongParagraph : public ::testing::Test {
protected:
    void SetUp() override {
        // The area is cast so both views go through one loop; each gets the main window's size and
        // is shown.
        for (QPlainTextEdit* view : {static_cast<QPlainTextEdit*>(&area), &whole}) {
            view->resize(680, 193);
            view->show();
        }
        // With its scroll bar always there, the plain view's room for text never changes as its
        // text grows.
        whole.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    void settle() {
        // Twenty passes of the event loop let work queued by the appends run to its end before the
        // checks.
        for (int pass = 0; pass < 20; ++pass) QCoreApplication::processEvents();
    }
    void showWhole(const QString& text) {
        // The same wrap mode as the area, so both views break lines by the same rule.
        whole.setWordWrapMode(area.wordWrapMode());
        whole.setPlainText(text);
    }

    toolkit::TextArea area;
    QPlainTextEdit whole;
};

TEST_F(LongParagraph, AppendedInPieces_ReadsAndShowsAsOneParagraph) {
    const QString alphabet = repeated(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 26);
    const QString words = QStringLiteral("cq de dl1abc pse k  ");
    const struct {
        const char* name;
        QStringList pieces;
    } cases[] = {
        {"one line without blanks", {repeated(alphabet, 30000)}},
        {"words, between short lines",
         {"first\n", repeated(words, 9000), repeated(words, 9000) + "\nlast\n\n"}},
        {"many small appends", QStringList(40, repeated(words, 700))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        area.clearSilently();
        for (const QString& piece : c.pieces) area.appendText(piece);
        settle();
        const QString text = c.pieces.join(QString());
        // The paragraphs number one more than the line breaks; at least two blocks beyond that
        // show the area split them.
        EXPECT_GT(area.document()->blockCount(), text.count(u'\n') + 2) << "split into blocks";
        // EXPECT_TRUE rather than EXPECT_EQ, so a failure does not print texts of up to 780,000
        // characters.
        EXPECT_TRUE(area.text() == text);
        EXPECT_EQ(static_cast<std::size_t>(area.length()), engine::toCp1252(text).size());
        showWhole(text);
        // The area's line count, which its scroll bar follows, must equal the lines the plain view
        // lays out, even for blocks the area has not shown.
        EXPECT_EQ(area.document()->lineCount(), shownLines(whole).size())
            << "the scroll bar counts every line before the view has shown it";
        EXPECT_EQ(lineDifference(area, whole), "") << "the same lines on the screen";
    }
}

TEST_F(LongParagraph, EditingAcrossASplit_ChangesOnlyWhatTheKeysSay) {
    const QString text = repeated(QStringLiteral("abcdefghij"), 20000);
    area.appendText(text);
    settle();
    const QTextBlock second = area.document()->begin().next();
    ASSERT_TRUE(second.isValid()) << "the paragraph was not split";
    // A block's position counts one separator before it, so one less is the number of characters
    // in the first block.
    const int split = second.position() - 1;  // characters before the split
    QApplication::setActiveWindow(&area);
    area.setFocus();
    QTextCursor cursor = area.textCursor();

    // Backspace and Delete at the split remove the characters either side of it.
    cursor.setPosition(second.position());
    area.setTextCursor(cursor);
    // The cursor at the start of the second block sits between text offsets split - 1 and split,
    // so Backspace removes the character at split - 1.
    QTest::keyClick(&area, Qt::Key_Backspace);
    QString expected = text;
    expected.remove(split - 1, 1);
    EXPECT_TRUE(area.text() == expected);
    QTest::keyClick(&area, Qt::Key_Delete);
    // After the Backspace the character that followed the split is at split - 1, so Delete removes
    // it there.
    expected.remove(split - 1, 1);
    EXPECT_TRUE(area.text() == expected);

    // Enter inside a block that continues the paragraph is a line break.
    cursor.setPosition(area.document()->begin().next().position() + 5);
    area.setTextCursor(cursor);
    QTest::keyClick(&area, Qt::Key_Return);
    // The second block now starts at text offset split - 1, so five characters in is enterAt.
    const int enterAt = split - 1 + 5;
    expected.insert(enterAt, u'\n');
    EXPECT_TRUE(area.text() == expected);
    EXPECT_EQ(static_cast<std::size_t>(area.length()), engine::toCp1252(expected).size());

    // A copy across the split and the new line break holds the characters and that break.
    cursor.setPosition(area.textCursor().position(), QTextCursor::MoveAnchor);
    // From just after the new line break back to document position 10, which in the first block is
    // also text offset 10.
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    area.setTextCursor(cursor);
    area.copy();
    // The clipboard must hold offsets 10 through enterAt, the break last, with nothing added at
    // the split.
    EXPECT_TRUE(QApplication::clipboard()->text() == expected.mid(10, enterAt + 1 - 10));

    // At another width the splits would show as short lines: the paragraphs are whole again.
    area.resize(400, 193);
    whole.resize(400, 193);
    QCoreApplication::processEvents();
    // Two blocks remain, one per paragraph now that Enter made two, so the splits were joined
    // again at the new width.
    EXPECT_EQ(area.document()->blockCount(), 2);
    EXPECT_TRUE(area.text() == expected);
    showWhole(expected);
    EXPECT_EQ(lineDifference(area, whole), "");
}

/// Offsets of text() at and either side of every split of area's paragraphs, and at the ends.
std::vector<int> offsetsAroundSplits(const toolkit::TextArea& area) {
    // Offsets 1 and 2 cover the start of the text.
    std::vector<int> offsets{1, 2};
    for (QTextBlock block = area.document()->begin().next(); block.isValid();
         block = block.next()) {
        // textOffset maps the block's document position to an offset in text(), where a split has
        // no character.
        const int offset = area.textOffset(block.position());
        offsets.insert(offsets.end(), {offset - 1, offset, offset + 1});
    }
    const int size = static_cast<int>(area.text().size());
    offsets.insert(offsets.end(), {size - 1, size});
    return offsets;
}

/// Where the two text interfaces first read a unit at an offset differently, or where mine
/// reads the unit before or after one other than the one at the neighbouring offset; empty
/// when they agree.
std::string readingDifference(QAccessibleTextInterface* mine, QAccessibleTextInterface* plain,
                              const std::vector<int>& offsets) {
    const std::pair<const char*, QAccessible::TextBoundaryType> units[] = {
        {"character", QAccessible::CharBoundary}, {"line", QAccessible::LineBoundary}};
    const auto span = [](int start, int end) {
        return std::to_string(start) + "-" + std::to_string(end);
    };
    for (const int offset : offsets) {
        for (const auto& [unit, type] : units) {
            const std::string where = std::string(unit) + " offset " + std::to_string(offset);
            int start = 0, end = 0, plainStart = 0, plainEnd = 0;
            const QString text = mine->textAtOffset(offset, type, &start, &end);
            const QString expected = plain->textAtOffset(offset, type, &plainStart, &plainEnd);
            // First the unit at offset must match the plain view's in text and in span.
            if (text != expected || start != plainStart || end != plainEnd) {
                return where + ": " + span(start, end) + ", not " + span(plainStart, plainEnd);
            }
            int otherStart = 0, otherEnd = 0, nextStart = 0, nextEnd = 0;
            // Where something comes before the unit, textBeforeOffset must give the same span as
            // the unit holding start - 1.
            if (start > 0) {
                mine->textBeforeOffset(offset, type, &otherStart, &otherEnd);
                mine->textAtOffset(start - 1, type, &nextStart, &nextEnd);
                if (otherStart != nextStart || otherEnd != nextEnd) {
                    return where + " before: " + span(otherStart, otherEnd);
                }
            }
            // A line ends before its line break.
            const int next = end + (type == QAccessible::LineBoundary && text.size() > 0 &&
                                    mine->text(end, end + 1) == "\n");
            // For a line ending before a "\n" the next unit starts one past end: a line "abc" at 0
            // to 3 followed by a break gives next 4, and textAfterOffset must match the unit
            // there.
            if (next < mine->characterCount()) {
                mine->textAfterOffset(offset, type, &otherStart, &otherEnd);
                mine->textAtOffset(next, type, &nextStart, &nextEnd);
                if (otherStart != nextStart || otherEnd != nextEnd) {
                    return where + " after: " + span(otherStart, otherEnd);
                }
            }
        }
    }
    return {};
}

TEST_F(LongParagraph, ScreenReadersReadTheParagraphsWhole_AsInAPlainView) {
    const QString words = QStringLiteral("cq de dl1abc pse k. ");
    // A short first paragraph, a long one of words, then a long run of letters with no blanks.
    const QString text =
        "first\n" + repeated(words, 120000) + "\n" + repeated(QStringLiteral("abcdefghij"), 9000);
    area.appendText(text);
    settle();
    showWhole(text);
    ASSERT_GT(area.document()->blockCount(), 4) << "the paragraphs were not split";
    QAccessibleInterface* mine = QAccessible::queryAccessibleInterface(&area);
    QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(&whole);
    ASSERT_NE(mine->textInterface(), nullptr);
    QAccessibleTextInterface* reader = mine->textInterface();

    EXPECT_EQ(reader->characterCount(), text.size());
    // text(0, -1) reads the whole text; a line break added at a split would make it differ.
    EXPECT_TRUE(reader->text(0, -1) == text) << "no line break where a paragraph is split";
    EXPECT_EQ(mine->text(QAccessible::Value).size(), text.size());
    const std::vector<int> offsets = offsetsAroundSplits(area);
    // Characters and lines around each split and at both ends must read as in the plain view.
    EXPECT_EQ(readingDifference(reader, plain->textInterface(), offsets), "");

    for (const int offset : offsets) {
        SCOPED_TRACE(offset);
        reader->setCursorPosition(offset);
        EXPECT_EQ(reader->cursorPosition(), offset);
        // The selection runs from offset - 1 to one past offset, held to the end of the text at
        // the last offset.
        const int last = std::min<int>(offset + 1, text.size());
        reader->setSelection(0, offset - 1, last);
        int start = 0, end = 0;
        reader->selection(0, &start, &end);
        // A cursor and selection set by offset must come back unchanged, the split adding no
        // position.
        EXPECT_EQ(std::make_pair(start, end), std::make_pair(offset - 1, last));
    }
}

TEST_F(LongParagraph, EditsThroughTheScreenReader_AndCursorKeys_CountEveryCharacterOnce) {
    const QString text = repeated(QStringLiteral("abcdefghij"), 20000);
    area.appendText(text);
    settle();
    const QTextBlock second = area.document()->begin().next();
    ASSERT_TRUE(second.isValid()) << "the paragraph was not split";
    // Here split is the text offset of the second block's first character.
    const int split = area.textOffset(second.position());
    QAccessibleTextInterface* reader =
        QAccessible::queryAccessibleInterface(&area)->textInterface();
    QApplication::setActiveWindow(&area);
    area.setFocus();

    // One press, one character, either way across the split, with or without Shift.
    reader->setCursorPosition(split - 1);
    QTest::keyClick(&area, Qt::Key_Right);
    QTest::keyClick(&area, Qt::Key_Right);
    // Two presses from split - 1 reach split + 1: the split is not a place the cursor stops.
    EXPECT_EQ(reader->cursorPosition(), split + 1);
    QTest::keyClick(&area, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&area, Qt::Key_Left, Qt::ShiftModifier);
    int start = 0, end = 0;
    reader->selection(0, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(split - 1, split + 1));
    QTest::keyClick(&area, Qt::Key_Right);
    // Right ends the selection at its right end, split + 1, which the two Left presses below take
    // back to split - 1.
    EXPECT_EQ(reader->selectionCount(), 0);
    QTest::keyClick(&area, Qt::Key_Left);
    QTest::keyClick(&area, Qt::Key_Left);
    EXPECT_EQ(reader->cursorPosition(), split - 1);

    QAccessibleEditableTextInterface* editor =
        QAccessible::queryAccessibleInterface(&area)->editableTextInterface();
    ASSERT_NE(editor, nullptr);
    QString expected = text;
    editor->insertText(split, QStringLiteral("XY"));
    expected.insert(split, QStringLiteral("XY"));
    EXPECT_TRUE(area.text() == expected);
    // deleteText from split - 1 to split + 3 removes the X, the Y and one character on each side.
    editor->deleteText(split - 1, split + 3);
    expected.remove(split - 1, 4);
    EXPECT_TRUE(area.text() == expected);
    // Replacing two characters with "\n" must put one character into text, and length must count
    // it as a line break.
    editor->replaceText(split - 2, split, QStringLiteral("\n"));
    expected.replace(split - 2, 2, QStringLiteral("\n"));
    EXPECT_TRUE(area.text() == expected) << "an inserted line break is one";
    EXPECT_EQ(reader->characterCount(), expected.size());
    EXPECT_EQ(static_cast<std::size_t>(area.length()), engine::toCp1252(expected).size());
}

}  // namespace
