#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstddef>

#include "net/classmode/ClassClient.h"
#include "net/classmode/ClassRoster.h"

namespace net::classmode {

/// The instructor's roster, kept up to date from his client and kept in a file of his own
/// (RosterStore), so that an instructor who starts again sees the whole class at once: every
/// learner with his last known state and every result so far. Lives on the UI thread.
class KeptRoster : public QObject {
    Q_OBJECT
public:
    /// Reads the roster kept at path (problem() says when it could not) and follows client.
    KeptRoster(InstructorClient& client, const QString& path, QObject* parent = nullptr);
    /// Writes what is not written yet.
    ~KeptRoster() override;

    const ClassRoster& roster() const { return m_roster; }
    const QString& path() const { return m_path; }
    /// Why the kept roster could not be read or written; empty when it could.
    const QString& problem() const { return m_problem; }
    /// Writes now what is not written yet; returns false when it cannot (problem() says why).
    bool flush();

signals:
    /// A learner's row changed (a presence or a result came); row is its index.
    void rowChanged(std::size_t row);

private:
    void changed(std::size_t row);

    QString m_path;
    QString m_problem;
    ClassRoster m_roster;
    QTimer m_save;  ///< writes a burst of results once
    bool m_dirty = false;
};

}  // namespace net::classmode
