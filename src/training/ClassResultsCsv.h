#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

namespace training {

/// One learner's result of one text of a class, as the instructor exports it.
struct ClassResultRow {
    QString learnerId;
    QString name;    ///< the learner's display name
    QString textId;  ///< the text he copied
    QDateTime copiedAt;
    double accuracy = 0.0;  ///< 0 to 1
    std::int32_t sent = 0;
    std::int32_t correct = 0;
    std::int32_t wrong = 0;
    std::int32_t missed = 0;
    std::int32_t extra = 0;
    QString copy;  ///< as he typed it
};

/// The class's results as CSV (RFC 4180: CR LF, fields quoted where needed, UTF-8), a header
/// first; the accuracy in percent as the program shows every percentage (one decimal, rounded
/// down), the time in UTC.
QByteArray classResultsCsv(const std::vector<ClassResultRow>& rows);

}  // namespace training
