/*
 * Tests exportCsv, which writes every check of a history to a device as CSV. The output is a
 * header and one CRLF-ended row per check, oldest first. Each row carries a per-character summary
 * and the texts, with doubled quotes in any field holding commas, quotes or line breaks.
 */
#include "training/HistoryCsv.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include "HistoryFixture.h"

namespace training {
namespace {

TEST(HistoryCsv, ExportsTheWholeHistoryAsRfc4180Csv) {
    QTemporaryDir dir;
    HistoryDatabase history(dir.filePath("h.sqlite"));
    CheckStore& store = history.store<CheckStore>();
    CheckEntry e = entry("\xF8l, \"ja\"", QStringLiteral("øl, \"ja\"\nnej"), 18);
    e.lesson = 7;
    ASSERT_TRUE(store.save(e));
    ASSERT_TRUE(store.save(entry("ab", "ab", 12, 5)));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(exportCsv(history, out));
    const QString csv = QString::fromUtf8(out.data());
    // The per-character field lists each sent character as correct/sent and each typed extra as +
    // and a count; the trailing empty element makes the join end with a CRLF.
    const QStringList expected = {
        "time,speed (wpm),spacing (wpm),tone (Hz),device,characters sent,correct,wrong,missed,"
        "extra,accuracy (%),lesson,per character,sent,copied,conditions",
        "2027-01-15T08:00:00.000Z,18,16,650,SoundCard,7,7,0,0,3,100.0,7,"
        "\"\"\" 2/2; , 1/1; a 1/1; +e 1; j 1/1; +j 1; l 1/1; +n 1; ø 1/1\",\"øl, \"\"ja\"\"\","
        "\"øl, \"\"ja\"\"\nnej\",",
        "2027-01-15T08:00:05.000Z,12,10,650,SoundCard,2,2,0,0,0,100.0,,a 1/1; b 1/1,ab,ab,", ""};
    EXPECT_EQ(csv.toStdString(), expected.join("\r\n").toStdString());
}

}  // namespace
}  // namespace training
