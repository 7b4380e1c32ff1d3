/*
 * Exports stored checks as CSV in two reads. The first read collects every per-character row,
 * grouped by check id into text parts. The second read walks the checks the filter covers and
 * joins each one with its parts. Every field passes through csvField, and each row is written as
 * UTF-8 ending in CR LF.
 */
#include "training/HistoryCsv.h"

#include <QIODevice>
#include <QStringList>
#include <QVariant>
#include <map>

#include "training/CheckReport.h"
#include "training/HistoryDatabase.h"

namespace training {

// For example, a"b,c becomes "a""b,c" and plain text is returned unchanged.
QString csvField(const QString& value) {
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n'))) {
        return value;
    }
    QString quoted = value;
    // Inner quotes are doubled before the whole field is wrapped.
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool exportCsv(HistoryDatabase& history, QIODevice& out, ConditionsFilter filter) {
    // Per-character counts, joined into one field per check: "q 1/3" is 1 correct of 3 sent,
    // "+e 2" two extra e.
    std::map<qint64, QStringList> perCheck;
    // Reads the characters of all checks, whatever the filter; the checks outside it are simply
    // never looked up.
    auto chars = history.read(QStringLiteral(
        "SELECT check_id, ch, sent, correct, extra FROM check_chars ORDER BY check_id, ch"));
    if (!chars) return false;
    while (chars->next()) {
        QStringList& parts = perCheck[chars->value(0).toLongLong()];
        const QString ch = chars->value(1).toString();
        // Only counts above zero give a part, so one character can give two parts (sent and extra)
        // or none.
        if (chars->value(2).toInt() > 0) {
            parts << QStringLiteral("%1 %2/%3")
                         .arg(ch, chars->value(3).toString(), chars->value(2).toString());
        }
        if (chars->value(4).toInt() > 0)
            parts << QStringLiteral("+%1 %2").arg(ch, chars->value(4).toString());
    }
    auto q = history.read(
        QStringLiteral(
            "SELECT id, checked_at, wpm, spacing_wpm, tone_hz, device, sent_chars, correct, wrong,"
            " missed, extra, accuracy, lesson, sent_text, copy_text, conditions FROM checks"
            " WHERE %1 ORDER BY checked_at, id")
            .arg(CheckStore::filterSql(filter)));
    if (!q) return false;
    const QStringList header = {QStringLiteral("time"),          QStringLiteral("speed (wpm)"),
                                QStringLiteral("spacing (wpm)"), QStringLiteral("tone (Hz)"),
                                QStringLiteral("device"),        QStringLiteral("characters sent"),
                                QStringLiteral("correct"),       QStringLiteral("wrong"),
                                QStringLiteral("missed"),        QStringLiteral("extra"),
                                QStringLiteral("accuracy (%)"),  QStringLiteral("lesson"),
                                QStringLiteral("per character"), QStringLiteral("sent"),
                                QStringLiteral("copied"),        QStringLiteral("conditions")};
    const auto writeRow = [&out](const QStringList& fields) {
        QStringList quoted;
        for (const QString& f : fields) quoted << csvField(f);
        // write() returns -1 on error, which fails the export; a write shorter than the row still
        // counts as success.
        return out.write((quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8()) >= 0;
    };
    if (!writeRow(header)) return false;
    while (q->next()) {
        QStringList row;
        // Columns 1 to 10 fill the header's first ten fields in order, from time to extra, as the
        // database's text.
        for (int c = 1; c <= 10; ++c) row << q->value(c).toString();
        row << percentFigure(q->value(11).toDouble());
        // A NULL lesson gives an empty field.
        row << (q->value(12).isNull() ? QString() : q->value(12).toString());
        // operator[] yields an empty list for a check with no character rows, so its field is
        // empty.
        row << perCheck[q->value(0).toLongLong()].join(QStringLiteral("; "));
        row << q->value(13).toString() << q->value(14).toString() << q->value(15).toString();
        if (!writeRow(row)) return false;
    }
    return true;
}

}  // namespace training
