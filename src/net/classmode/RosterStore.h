#pragma once

#include <QByteArray>
#include <QString>

#include "net/classmode/ClassMessage.h"
#include "net/classmode/ClassRoster.h"

namespace net::classmode {

/// The instructor's roster as JSON: every learner with his last known state and every result
/// so far, each result as its class message. Pure; any thread.
QByteArray encodeRoster(const ClassRoster& roster);
/// Reads encodeRoster's JSON, as strictly as the class messages; refused with the reason.
Decoded<ClassRoster> decodeRoster(const QByteArray& data);

/// Where the instructor keeps the roster of className: "classes/<class>.roster.json" in
/// dataDirectory (the folder of his history).
QString rosterPath(const QString& dataDirectory, const QString& className);

/// Reads the roster kept at path; an empty roster when there is none yet. A file that cannot
/// be read is moved aside (path + ".unreadable"), so that the next save does not lose it, and
/// problem says why. Any thread.
ClassRoster loadRoster(const QString& path, QString* problem);
/// Writes roster to path whole (the old file stays until the new one is complete), private to
/// the user. Returns false with problem set when it cannot. Any thread.
bool saveRoster(const ClassRoster& roster, const QString& path, QString* problem);

}  // namespace net::classmode
