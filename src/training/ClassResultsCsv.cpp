/*
 * Turns the instructor's class result rows into one CSV text. It writes a fixed header line, then
 * one line per row with the fields joined by commas, ends every line with CR LF, and encodes the
 * whole as UTF-8.
 */
#include "training/ClassResultsCsv.h"

#include <QStringList>

#include "training/CheckReport.h"
#include "training/HistoryCsv.h"

namespace training {

QByteArray classResultsCsv(const std::vector<ClassResultRow>& rows) {
    QStringList lines{
        QStringLiteral("learner,name,text,copied_at,accuracy_percent,sent,correct,"
                       "wrong,missed,extra,copy")};
    for (const ClassResultRow& r : rows) {
        // Only the text fields go through csvField; the time, percentage and counts never contain
        // commas or quotes.
        lines << QStringList{csvField(r.learnerId),
                             csvField(r.name),
                             csvField(r.textId),
                             r.copiedAt.toUTC().toString(Qt::ISODateWithMs),
                             percentFigure(r.accuracy),
                             QString::number(r.sent),
                             QString::number(r.correct),
                             QString::number(r.wrong),
                             QString::number(r.missed),
                             QString::number(r.extra),
                             csvField(r.copy)}
                     .join(QLatin1Char(','));
    }
    // The trailing CR LF ends the last line too, so with no rows the output is just the header and
    // its CR LF.
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

}  // namespace training
