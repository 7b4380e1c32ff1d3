#pragma once

#include <QString>

#include "training/CheckStore.h"

class QIODevice;

namespace training {

class HistoryDatabase;

/// Writes the stored checks that filter covers as CSV (RFC 4180: CR LF, fields quoted where
/// needed, UTF-8), oldest first, each with the band conditions it was heard under (empty:
/// clean). False when the history cannot be read or out cannot be written. Thread of the
/// database.
bool exportCsv(HistoryDatabase& history, QIODevice& out,
               ConditionsFilter filter = ConditionsFilter::All);

/// One CSV field: quoted when it holds a comma, quote, CR or LF, quotes doubled.
QString csvField(const QString& value);

}  // namespace training
