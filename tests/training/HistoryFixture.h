#pragma once

// What the history's tests share: checks made from a record and a copy, and a look at the file
// through connections of the test's own.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <string>

#include "engine/PracticeText.h"
#include "training/CheckStore.h"

namespace training {

inline CheckEntry entry(std::string sent, QString copy, std::int32_t wpm, qint64 secondsAfter = 0) {
    CheckEntry e;
    e.checkedAt = QDateTime::fromSecsSinceEpoch(1'800'000'000 + secondsAfter, Qt::UTC);
    e.settings = {wpm, wpm - 2, 650, engine::OutputDevice::SoundCard};
    e.sentRecord = std::move(sent);
    e.copy = std::move(copy);
    e.result = checkCopy(e.sentRecord, engine::toCp1252(e.copy));
    return e;
}

inline QStringList filesIn(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::Files, QDir::Name);
}

// Runs statements separated by ';' on a connection of the test's own.
inline void runSql(const QString& path, const QStringList& scripts) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "written");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        for (const QString& script : scripts) {
            for (const QString& statement : script.split(';', Qt::SkipEmptyParts)) {
                QSqlQuery q(db);
                ASSERT_TRUE(q.exec(statement)) << q.lastError().text().toStdString();
            }
        }
    }
    QSqlDatabase::removeDatabase("written");
}

// The first value of a query on a connection of the test's own.
inline QVariant queryValue(const QString& path, const QString& sql) {
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "probe");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next()) value = q.value(0);
        }
    }
    QSqlDatabase::removeDatabase("probe");
    return value;
}

}  // namespace training
