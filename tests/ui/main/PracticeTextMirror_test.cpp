/*
 * Checks that PracticeTextMirror, built over a toolkit::TextArea, lets the keying read the same
 * characters that the text area holds after each kind of edit, in engine::toCp1252 form. It also
 * checks that its lowercase step writes the text back to the area only when something changes. The
 * keying reads positions 1 to length() through charAt.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "engine/PracticeText.h"
#include "toolkit/TextArea.h"
#include "ui/main/PracticeTextMirror.h"

namespace ui {
namespace {

/// What the keying reads through the mirror, as a string.
std::string readAll(const PracticeTextMirror& mirror) {
    std::string text;
    // Positions start at 1, so a mirror of length 0 reads as an empty string.
    for (std::int32_t position = 1; position <= mirror.length(); ++position) {
        text += char(mirror.charAt(position));
    }
    return text;
}

TEST(PracticeTextMirror, ReadsWhatTheTextAreaHoldsAfterEveryKindOfChange) {
    toolkit::TextArea memo;
    PracticeTextMirror mirror(memo);
    // The changes run in order on the same text area, so each row starts from the text left by the
    // one before.
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"typed", [&] { QTest::keyClicks(&memo, "Ab"); }},
        {"appended through the mirror", [&] { mirror.appendText("C\r\nd\u00c9"); }},
        {"line appended to the text area", [&] { memo.appendLine("e"); }},
        {"final line break dropped", [&] { memo.dropFinalLineBreak(); }},
        {"cleared silently", [&] { memo.clearSilently(); }},
        {"appended after the silent clear", [&] { mirror.appendText("xy"); }},
        {"assigned", [&] { memo.assign(QString::fromUtf16(u"Q\u03a3z")); }},
        {"typed after a read", [&] { QTest::keyClicks(&memo, "W"); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(readAll(mirror), engine::toCp1252(memo.text()));
        EXPECT_EQ(mirror.length(), memo.length());
    }
}

TEST(PracticeTextMirror, LowercaseWritesBackOnceAndLeavesOtherScriptsAlone) {
    toolkit::TextArea memo;
    PracticeTextMirror mirror(memo);
    memo.assign(QString::fromUtf16(u"Hi \u03a3\u00c9\n\u0160"));
    QSignalSpy changed(&memo, &QPlainTextEdit::textChanged);

    mirror.lowercase();
    EXPECT_EQ(memo.text(), QString::fromUtf16(u"hi \u03a3\u00e9\n\u0161"));
    EXPECT_EQ(changed.count(), 1);
    // The expected bytes are the text's CP1252 form: Σ has no CP1252 character and reads as '?',
    // and the line break reads as two characters.
    EXPECT_EQ(readAll(mirror), "hi ?\xE9\r\n\x9A");

    mirror.lowercase();
    // The second call finds the text already lowercase and raises no further change signal.
    EXPECT_EQ(changed.count(), 1) << "a lowercase text is not assigned again";

    mirror.appendText("A");
    // Text appended after a lowercase step is lowercased on the next call and read in its new
    // form.
    mirror.lowercase();
    EXPECT_EQ(memo.text(), QString::fromUtf16(u"hi \u03a3\u00e9\n\u0161a"));
    EXPECT_EQ(readAll(mirror),
              "hi ?\xE9\r\n\x9A"
              "a");
}

}  // namespace
}  // namespace ui
