#pragma once

#include <QString>

class QIODevice;

namespace training {

class HistoryDatabase;

/// Writes every stored check as CSV (RFC 4180: CR LF, fields quoted where needed, UTF-8),
/// oldest first. False when the history cannot be read or out cannot be written. Thread of
/// the database.
bool exportCsv(HistoryDatabase& history, QIODevice& out);

/// One CSV field: quoted when it holds a comma, quote, CR or LF, quotes doubled.
QString csvField(const QString& value);

}  // namespace training
