/*
 * Tests how checkCopy compares a sent text with a copy and how CheckReport turns the result into
 * plain text and HTML, and how formatPercent writes ratios. Each report is built from one
 * CheckResult and the keying settings it was sent at. Accuracy counts only sent characters, so a
 * missed word gap shows in the HTML but not in the figure.
 */
#include "training/CheckReport.h"

#include <gtest/gtest.h>

#include <string>

namespace training {
namespace {

TEST(CheckReport, WritesThePlainTextResult) {
    // Seven sent characters (q a q b q c 5) against the copy: a, one q, b and c match (4 of 7,
    // 57.1 %). Two q are missed, 5 is copied as 4 and e is extra; the copy is shown lower-cased.
    const CheckResult r = checkCopy("qa qb qc 5", "A QEB C 4");
    // The report shows each speed with a PARIS figure beside it, here 20 to 24 and 15 to 18.
    const QString text = CheckReport(r, {20, 15, 700, engine::OutputDevice::SoundCard}).plainText();
    EXPECT_EQ(text,
              "Accuracy: 57.1 % (4 of 7 characters correct)\n"
              "Speed: 20 wpm (24 PARIS), spacing: 15 wpm (18 PARIS)\n"
              "Wrong: 1, missed: 2, extra: 1\n"
              "Q missed 2 of 3\n5 copied as 4 once\nExtra E once\n"
              "Sent: qa qb qc 5\nCopied: a qeb c 4");
    // A non-empty copy of nothing sent still opens with the nothing-sent line.
    const CheckResult nothingSent = checkCopy("", "x");
    EXPECT_TRUE(CheckReport(nothingSent, {}).plainText().startsWith("Nothing has been sent yet."));
    const CheckResult clean = checkCopy("ab", "ab");
    // A copy equal to the sending gets the no-errors line on a line of its own.
    EXPECT_TRUE(CheckReport(clean, {}).plainText().contains("\nNo errors.\n"));
}

TEST(CheckReport, WritesTheSameSummaryAsHtml_EscapingTheCopyAndMarkingEachPlace) {
    // The gap is missed and < and & are extra, yet all 4 sent characters are copied, so the figure
    // is 100.0 %.
    const CheckResult r = checkCopy("ab cd", "a<b&cd");
    const QString html = CheckReport(r, {20, 15, 700, engine::OutputDevice::SoundCard}).html();
    EXPECT_TRUE(
        html.contains("<p><b>Accuracy: 100.0 %</b> (4 of 4 characters correct). "
                      "Speed 20 wpm (24 PARIS), spacing 15 wpm (18 PARIS).</p>"))
        << html.toStdString();
    // Extras are listed with their HTML escaped, & before <.
    EXPECT_TRUE(html.contains("<p>Extra &amp; once<br>Extra &lt; once</p>")) << html.toStdString();
    const QString extra = "<span style=\"color:#1f4fbf; text-decoration:overline\">%1</span>";
    EXPECT_TRUE(html.contains(extra.arg("&lt;"))) << html.toStdString();
    EXPECT_TRUE(html.contains(extra.arg("&amp;"))) << html.toStdString();
    // The word gap has no character against it: missed, and shown so it can be seen.
    EXPECT_TRUE(
        html.contains("<span style=\"color:#b35c00; text-decoration:line-through\">_</span>"))
        << html.toStdString();

    // 60 places a row: the copy line of 61 clean places is one full row and one of a single
    // place.
    const std::string sixtyOne(61, 'e');
    // Equal sent and copy of 61 characters, so every place is clean and nothing but the row split
    // shows.
    const CheckResult wide = checkCopy(sixtyOne, sixtyOne);
    const QString rows = CheckReport(wide, {}).html();
    EXPECT_TRUE(rows.contains('\n' + QString(60, 'e') + "\n\n")) << rows.toStdString();
    EXPECT_TRUE(rows.contains("\ne\n\n</pre>")) << rows.toStdString();
    const CheckResult none = checkCopy("", "");
    EXPECT_TRUE(CheckReport(none, {}).html().contains("<p>Nothing has been sent yet. "));
}

// formatPercent cuts to one decimal rather than rounding up: 2/3 gives 66.6 and 0.9995 gives 99.9.
TEST(CheckReport, WritesEveryPercentageWithOneDecimal_RoundedDown) {
    struct Case {
        double ratio;
        const char* shown;
    };
    // 0.29 and 0.57 are not exact in binary, so these cases pin that their whole figures do not
    // drop to 28.9 or 56.9.
    const Case cases[] = {
        {0.0, "0.0 %"},         {1.0, "100.0 %"},          {2.0 / 3.0, "66.6 %"},
        {9.0 / 11.0, "81.8 %"}, {1999.0 / 2000, "99.9 %"},  // one error is never 100 %
        {0.8999, "89.9 %"},                                 // below a mark of 90 % stays below it
        {0.9, "90.0 %"},        {0.9 - 5e-10, "90.0 %"},    // passes() takes it for 0.9
        {0.29, "29.0 %"},       {57.0 / 100, "57.0 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        EXPECT_EQ(formatPercent(c.ratio).toStdString(), c.shown);
    }
    // percentFigure writes the same figure without the percent sign.
    EXPECT_EQ(percentFigure(0.75).toStdString(), "75.0");
}

}  // namespace
}  // namespace training
