/*
 * Builds one fixed learner result that the message and roster tests start from, with a non-ASCII
 * name and characters, per-character tallies and a copy time carrying milliseconds.
 */
#pragma once

#include <QDateTime>

#include "net/classmode/ClassMessage.h"

// A learner's result that the message and roster tests both start from.
namespace net::classmode::test {

// A UTC instant from milliseconds since the epoch, so the result's time does not depend on the
// local time zone.
inline QDateTime at(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

inline LearnerResult sampleResult() {
    LearnerResult result;
    result.textId = QStringLiteral("t1");
    result.name = QStringLiteral("Anna Öberg");
    result.accuracy = 0.75;
    result.sentChars = 4;
    result.correct = 3;
    result.wrong = 1;
    result.missed = 0;
    result.extra = 1;
    result.characters[U'q'] = {1, 0, 1, 0, 0};
    result.characters[U'ä'] = {1, 1, 0, 0, 0};
    result.characters[U'e'] = {2, 2, 0, 0, 1};
    result.copy = QStringLiteral("xäee e");
    result.copiedAt = at(1800000000123);
    return result;
}

}  // namespace net::classmode::test
