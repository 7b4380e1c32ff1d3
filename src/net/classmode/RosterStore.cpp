/*
 * Turns an instructor's class roster into versioned JSON and back, and keeps it on disk.
 * encodeRoster writes each learner row with only the text id of his latest result, plus a flat
 * list of every result, each embedded as the object that encodeResult produces. decodeRoster
 * reverses this and refuses the whole document, with a reason, at its first inconsistency.
 * loadRoster and saveRoster wrap the two around a file at the path from rosterPath, and loadRoster
 * moves an unreadable file aside rather than leaving it to be overwritten.
 */
#include "net/classmode/RosterStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <set>

#include "net/classmode/ClassTopics.h"

namespace net::classmode {
namespace {

// Written into every roster document and required back on reading, so a file with another format
// or version is refused whole rather than read in part.
constexpr char kRosterFormat[] = "dravelkine-roster";
constexpr int kRosterVersion = 1;

// The failed form of Decoded returned by every early exit below, carrying only the reason.
Decoded<ClassRoster> refused(const QString& reason) {
    return {std::nullopt, reason};
}

}  // namespace

QByteArray encodeRoster(const ClassRoster& roster) {
    QJsonArray learners;
    for (const RosterRow& row : roster.rows()) {
        QJsonObject learner{{QStringLiteral("id"), row.learnerId},
                            {QStringLiteral("name"), row.name},
                            {QStringLiteral("online"), row.online}};
        // A row refers to its latest result only by text id; the result itself travels in the
        // results array, and decodeRoster resolves the id back against that array.
        if (row.result) {
            learner[QStringLiteral("latest")] = row.result->textId;
        }
        learners.append(learner);
    }
    QJsonArray results;
    for (const ClassRoster::Entry& entry : roster.allResults()) {
        // Each result is reparsed from encodeResult's bytes into an object, so the roster stores
        // the class message form and decodeResult can read it back unchanged.
        results.append(QJsonObject{{QStringLiteral("learner"), entry.learnerId},
                                   {QStringLiteral("result"),
                                    QJsonDocument::fromJson(encodeResult(entry.result)).object()}});
    }
    const QJsonObject root{{QStringLiteral("format"), QLatin1String(kRosterFormat)},
                           {QStringLiteral("version"), kRosterVersion},
                           {QStringLiteral("learners"), learners},
                           {QStringLiteral("results"), results}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

Decoded<ClassRoster> decodeRoster(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return refused(QStringLiteral("not a JSON object"));
    }
    const QJsonObject root = document.object();
    // toInt(-1) turns a missing or non-numeric version into -1, which never equals the version, so
    // such a file is refused like one of a wrong version.
    if (root.value(QStringLiteral("format")).toString() != QLatin1String(kRosterFormat) ||
        root.value(QStringLiteral("version")).toInt(-1) != kRosterVersion) {
        return refused(QStringLiteral("not a roster of version %1").arg(kRosterVersion));
    }
    if (!root.value(QStringLiteral("learners")).isArray() ||
        !root.value(QStringLiteral("results")).isArray()) {
        return refused(QStringLiteral("no learners or no results"));
    }

    // Results are decoded before learners so that each learner's latest text id can be looked up
    // among them.
    std::vector<ClassRoster::Entry> results;
    std::set<std::pair<QString, QString>> seen;  // learner, text
    for (const QJsonValue& value : root.value(QStringLiteral("results")).toArray()) {
        const QString learnerId = value[QStringLiteral("learner")].toString();
        if (!isValidName(learnerId)) {
            return refused(QStringLiteral("a result of no valid learner"));
        }
        Decoded<LearnerResult> result =
            decodeResult(QJsonDocument(value[QStringLiteral("result")].toObject())
                             .toJson(QJsonDocument::Compact));
        if (!result) {
            return refused(QStringLiteral("a result of %1: %2").arg(learnerId, result.refusal));
        }
        // A learner has at most one result per text: the pair of learner id and text id must be
        // new, so two results of one learner for one text refuse the roster.
        if (!seen.emplace(learnerId, result.message->textId).second) {
            return refused(QStringLiteral("two results of %1 for one text").arg(learnerId));
        }
        results.push_back({learnerId, std::move(*result.message)});
    }

    std::vector<RosterRow> rows;
    std::set<QString> ids;
    for (const QJsonValue& value : root.value(QStringLiteral("learners")).toArray()) {
        RosterRow row;
        row.learnerId = value[QStringLiteral("id")].toString();
        // Ids must be valid and unique across rows; the same set is used afterwards to check that
        // every result belongs to a listed learner.
        if (!isValidName(row.learnerId) || !ids.insert(row.learnerId).second) {
            return refused(QStringLiteral("a learner without a valid id of his own"));
        }
        row.name = value[QStringLiteral("name")].toString();
        row.online = value[QStringLiteral("online")].toBool();
        // A missing or non-string latest leaves row.result empty; a string must name a result
        // already decoded for this same learner.
        if (value[QStringLiteral("latest")].isString()) {
            const QString textId = value[QStringLiteral("latest")].toString();
            const auto latest = std::find_if(results.begin(), results.end(), [&](const auto& e) {
                return e.learnerId == row.learnerId && e.result.textId == textId;
            });
            if (latest == results.end()) {
                return refused(
                    QStringLiteral("the latest result of %1 is missing").arg(row.learnerId));
            }
            row.result = latest->result;
        }
        rows.push_back(std::move(row));
    }
    // Runs only after all rows are known, because a learner's results may come before his row in
    // the file.
    for (const ClassRoster::Entry& entry : results) {
        if (ids.count(entry.learnerId) == 0) {
            return refused(
                QStringLiteral("a result of %1, who is not listed").arg(entry.learnerId));
        }
    }
    ClassRoster roster;
    // restore receives rows and results only after every check has passed, so a refused document
    // never yields a partial roster.
    roster.restore(std::move(rows), std::move(results));
    return {std::move(roster), QString()};
}

QString rosterPath(const QString& dataDirectory, const QString& className) {
    return QDir(dataDirectory).filePath(QStringLiteral("classes/%1.roster.json").arg(className));
}

ClassRoster loadRoster(const QString& path, QString* problem) {
    QFile file(path);
    // No file yet is a normal first run: an empty roster is returned and problem is left
    // untouched.
    if (!file.exists()) {
        return {};
    }
    Decoded<ClassRoster> roster =
        file.open(QIODevice::ReadOnly) ? decodeRoster(file.readAll()) : refused(file.errorString());
    // Closed before the rename below so the file is not held open while it is moved.
    file.close();
    if (roster) {
        return std::move(*roster.message);
    }
    const QString aside = path + QStringLiteral(".unreadable");
    // QFile::rename does not replace an existing target, so an older aside copy is removed first;
    // only the latest unreadable file is kept.
    QFile::remove(aside);
    QFile::rename(path, aside);
    if (problem) {
        *problem = QStringLiteral(
                       "The class's roster in %1 could not be read (%2); it was "
                       "moved to %3.")
                       .arg(path, roster.refusal, aside);
    }
    return {};
}

bool saveRoster(const ClassRoster& roster, const QString& path, QString* problem) {
    QSaveFile file(path);
    // The chain stops at the first failing step: creating the folder, opening the temporary file,
    // setting owner-only permissions, writing, then commit, which replaces the old file only when
    // every earlier step succeeded.
    const bool saved = QDir().mkpath(QFileInfo(path).absolutePath()) &&
                       file.open(QIODevice::WriteOnly) &&
                       file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) &&
                       file.write(encodeRoster(roster)) >= 0 && file.commit();
    if (!saved && problem) {
        *problem = QStringLiteral("Cannot keep the class's roster in %1: %2.")
                       .arg(path, file.errorString());
    }
    return saved;
}

}  // namespace net::classmode
