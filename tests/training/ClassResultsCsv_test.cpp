/*
 * Tests classResultsCsv, which turns ClassResultRow values into CSV text. The text is a header
 * followed by one CRLF-ended row per result. Accuracy is written as a percent cut down to one
 * decimal, the copy time in UTC with milliseconds. Fields holding commas, quotes or line breaks
 * are quoted.
 */
#include "training/ClassResultsCsv.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace training {
namespace {

// Rows differ only in name, accuracy and copy; the time is given at a +01:00 offset, and the
// expected text shows it written in UTC.
ClassResultRow row(QString name, double accuracy, QString copy) {
    ClassResultRow r;
    r.learnerId = QStringLiteral("learner-1");
    r.name = std::move(name);
    r.textId = QStringLiteral("t-1");
    r.copiedAt = QDateTime::fromMSecsSinceEpoch(1'800'000'000'123, QTimeZone(3600));
    r.accuracy = accuracy;
    r.sent = 6;
    r.correct = 4;
    r.wrong = 1;
    r.missed = 1;
    r.copy = std::move(copy);
    return r;
}

TEST(ClassResultsCsv, WritesOneRowPerResult_PercentRoundedDownAsEverywhere_FieldsQuoted) {
    struct Case {
        const char* name;
        double accuracy;
        const char* percent;
    };
    // Worked: 2/3 is 66.666… percent, so cutting down gives 66.6; 0.8999 is 89.99 percent and
    // gives 89.9.
    const Case cases[] = {
        {"two thirds", 2.0 / 3.0, "66.6"},  // nearest would say 66.7
        {"one error in 2000", 1999.0 / 2000, "99.9"},
        {"just under a tenth", 0.8999, "89.9"},
        {"exact", 0.8, "80.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines =
            QString::fromUtf8(classResultsCsv({row(QStringLiteral("Ann"), c.accuracy, "cq")}))
                .split(QStringLiteral("\r\n"));
        // The header, the one row, and the empty text after the last CRLF.
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[1].toStdString(),
                  std::string("learner-1,Ann,t-1,2027-01-15T08:00:00.123Z,") + c.percent +
                      ",6,4,1,1,0,cq");
    }

    // The comma and quotes in the name force quoting with each inner quote doubled; the line break
    // and ø stay inside the quoted copy as UTF-8.
    const QString quoted = QString::fromUtf8(
        classResultsCsv({row(QStringLiteral("Ann, \"A\""), 1.0, QStringLiteral("cq de\nøz"))}));
    EXPECT_EQ(
        quoted.toStdString(),
        "learner,name,text,copied_at,accuracy_percent,sent,correct,wrong,missed,extra,copy\r\n"
        "learner-1,\"Ann, \"\"A\"\"\",t-1,2027-01-15T08:00:00.123Z,100.0,6,4,1,1,0,"
        "\"cq de\nøz\"\r\n");
    EXPECT_EQ(
        classResultsCsv({}).toStdString(),
        "learner,name,text,copied_at,accuracy_percent,sent,correct,wrong,missed,extra,copy\r\n");
}

}  // namespace
}  // namespace training
