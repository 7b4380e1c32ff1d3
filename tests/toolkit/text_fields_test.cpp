#include <gtest/gtest.h>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "LineEdit.h"
#include "PracticeText.h"
#include "TextArea.h"

namespace {

TEST(LineEditAssign, EqualTextDoesNothing_OtherTextRunsHandlerBeforeReturning) {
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
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(field.text(), "2");
}

TEST(LineEditExit, RaisedWhenFocusMovesToAnotherControl_NotWhenWindowDeactivates) {
    const std::pair<Qt::FocusReason, int> cases[] = {
        {Qt::TabFocusReason, 1},   {Qt::MouseFocusReason, 1},   {Qt::ActiveWindowFocusReason, 0},
        {Qt::PopupFocusReason, 0}, {Qt::MenuBarFocusReason, 0},
    };
    for (const auto& [reason, expected] : cases) {
        toolkit::LineEdit field;
        QSignalSpy exits(&field, &toolkit::LineEdit::exited);
        QFocusEvent focusOut(QEvent::FocusOut, reason);
        QApplication::sendEvent(&field, &focusOut);
        EXPECT_EQ(exits.count(), expected) << "focus reason " << reason;
    }
}

class TextAreaTest : public ::testing::Test {
protected:
    toolkit::TextArea area;
    QSignalSpy changes{&area, &QPlainTextEdit::textChanged};
};

TEST_F(TextAreaTest, AssignRaisesOneChangeOnlyWhenTextDiffers) {
    area.assign(QStringLiteral("Hello"));
    EXPECT_EQ(changes.count(), 1);
    area.assign(QStringLiteral("Hello"));
    EXPECT_EQ(changes.count(), 1);
    area.assign(QStringLiteral("hello\nworld"));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(area.text(), "hello\nworld");
}

TEST_F(TextAreaTest, ClearSilentlyRaisesNoChange) {
    area.assign(QStringLiteral("abc"));
    changes.clear();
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
    EXPECT_EQ(area.text(), "abcd\ne");
}

TEST_F(TextAreaTest, AppendedTextReachesTheViewOnce_BeforeTheUserTypesAgain) {
    area.show();
    QApplication::setActiveWindow(&area);
    area.setFocus();
    area.moveCursor(QTextCursor::End);
    area.appendText(QStringLiteral("ab"));
    area.appendText(QStringLiteral("\r\nc"));
    EXPECT_EQ(area.length(), 5);
    EXPECT_EQ(changes.count(), 2);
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
    const Case cases[] = {
        {"ab\ncd\n", "ab\ncd", 1},  // the CR LF of the last line
        {"abc", "a", 1},           {"\n", "", 1}, {"a", "", 1}, {"", "", 0},
    };
    for (const auto& c : cases) {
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
        EXPECT_EQ(static_cast<std::size_t>(area.length()), engine::toCp1252(area.text()).size())
            << text.toStdString();
    }
}

TEST_F(TextAreaTest, TypingRaisesOneChangePerKey_ShiftEnterIsAnOrdinaryLineBreak) {
    area.show();
    QTest::keyClicks(&area, QStringLiteral("ab"));
    QTest::keyClick(&area, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&area, QStringLiteral("c"));
    EXPECT_EQ(changes.count(), 4);
    EXPECT_EQ(area.text(), "ab\nc");
    EXPECT_EQ(area.length(), 5);
}

}  // namespace
