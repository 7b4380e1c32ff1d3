/*
 * Writes held checks to a shared pending file as one compact JSON object per line and reads them
 * back. This lets checks that could not reach the history survive a quit and be saved later by any
 * copy of the program. heldCheckLine and heldCheckFromLine are the two ends of that format.
 * CheckSpool adds the file's path, its lock file, and whole-file reads and writes. Callers take
 * lock() first and keep the returned object alive across read() and write().
 */
#include "training/CheckSpool.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "engine/PracticeText.h"

namespace training {
namespace {

// How long lock() waits for another copy to let go before it gives up, in milliseconds.
constexpr int kLockWaitMs = 50;

// Absent optional fields are written as JSON null, and the reader takes such a field only when it
// is a number.
QJsonValue optionalValue(bool present, const QJsonValue& value) {
    return present ? value : QJsonValue(QJsonValue::Null);
}

}  // namespace

QByteArray heldCheckLine(const HeldCheck& held) {
    const CheckEntry& e = held.entry;
    QJsonObject o;
    o[QStringLiteral("key")] = held.key;
    o[QStringLiteral("checkedAt")] = e.checkedAt.toUTC().toString(Qt::ISODateWithMs);
    o[QStringLiteral("wpm")] = e.settings.wpm;
    o[QStringLiteral("spacingWpm")] = e.settings.spacingWpm;
    o[QStringLiteral("toneHz")] = e.settings.toneHz;
    o[QStringLiteral("device")] = QString::fromLatin1(deviceName(e.settings.device));
    o[QStringLiteral("lesson")] = optionalValue(e.lesson.has_value(), e.lesson.value_or(0));
    o[QStringLiteral("passMark")] = optionalValue(e.passMark.has_value(), e.passMark.value_or(0.0));
    // Latin-1 keeps each Windows-1252 byte as it is.
    o[QStringLiteral("sent")] = QString::fromLatin1(e.sentRecord);
    o[QStringLiteral("copy")] = e.copy;
    o[QStringLiteral("conditions")] = e.conditions;
    o[QStringLiteral("className")] = e.className;
    o[QStringLiteral("kind")] = QString::fromLatin1(kindName(e.kind));
    o[QStringLiteral("replaces")] =
        optionalValue(held.replaces.has_value(), static_cast<double>(held.replaces.value_or(0)));
    // Compact output contains no line break, which is what lets one check be one line of the file.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<HeldCheck> heldCheckFromLine(const QByteArray& line) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    HeldCheck held;
    held.key = o.value(QStringLiteral("key")).toString();
    CheckEntry& e = held.entry;
    e.checkedAt =
        QDateTime::fromString(o.value(QStringLiteral("checkedAt")).toString(), Qt::ISODateWithMs);
    // A line without a key or a readable time is not taken as a check. The other fields fall back
    // to defaults: 0 for a missing number and Practice for an unknown kind.
    if (held.key.isEmpty() || !e.checkedAt.isValid()) return std::nullopt;
    e.settings = {o.value(QStringLiteral("wpm")).toInt(),
                  o.value(QStringLiteral("spacingWpm")).toInt(),
                  o.value(QStringLiteral("toneHz")).toInt(),
                  deviceNamed(o.value(QStringLiteral("device")).toString().toStdString())};
    if (const QJsonValue v = o.value(QStringLiteral("lesson")); v.isDouble()) e.lesson = v.toInt();
    if (const QJsonValue v = o.value(QStringLiteral("passMark")); v.isDouble()) {
        e.passMark = v.toDouble();
    }
    e.sentRecord = o.value(QStringLiteral("sent")).toString().toLatin1().toStdString();
    e.copy = o.value(QStringLiteral("copy")).toString();
    e.conditions = o.value(QStringLiteral("conditions")).toString();
    e.className = o.value(QStringLiteral("className")).toString();
    e.kind = kindNamed(o.value(QStringLiteral("kind")).toString().toStdString())
                 .value_or(ExerciseKind::Practice);
    // The check is worked out from sent and copy alone, so the result need not be kept.
    e.result = checkCopy(e.sentRecord, engine::toCp1252(e.copy));
    // JSON numbers are doubles, so the row id is written as a double and read back from one.
    if (const QJsonValue v = o.value(QStringLiteral("replaces")); v.isDouble()) {
        held.replaces = static_cast<qint64>(v.toDouble());
    }
    return held;
}

CheckSpool::CheckSpool(const QString& historyPath)
    : m_path(historyPath + QStringLiteral(".pending")) {}

std::unique_ptr<QLockFile> CheckSpool::lock() {
    auto lock = std::make_unique<QLockFile>(m_path + QStringLiteral(".lock"));
    if (!lock->tryLock(kLockWaitMs)) return nullptr;
    return lock;
}

std::vector<HeldCheck> CheckSpool::read() const {
    std::vector<HeldCheck> held;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) return held;
    while (!file.atEnd()) {
        // trimmed() drops the line break. An empty or broken line fails to parse and is skipped.
        if (auto h = heldCheckFromLine(file.readLine().trimmed())) held.push_back(std::move(*h));
    }
    return held;
}

bool CheckSpool::write(const std::vector<HeldCheck>& held) const {
    // An empty list leaves no file behind, and saveHeld reads a missing file as nothing pending.
    if (held.empty()) return !QFile::exists(m_path) || QFile::remove(m_path);
    // QSaveFile writes to a temporary file, and only commit() renames it over the old one.
    // Returning before commit leaves the old file as it was.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    for (const HeldCheck& h : held) {
        if (file.write(heldCheckLine(h) + '\n') < 0) return false;
    }
    return file.commit();
}

}  // namespace training
