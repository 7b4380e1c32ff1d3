#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <typeindex>
#include <vector>

namespace training {

/// One step of the history's schema, written by the feature whose store owns the tables.
struct MigrationStep {
    int version;      ///< the schema version (PRAGMA user_version) this step is part of, from 1
    const char* sql;  ///< statements separated by ';'
    /// True when a build that stops before this version would write the file wrongly after it
    /// (a new NOT NULL column, a column whose meaning changed): such builds then only read
    /// it. A step that adds tables or columns an older build may leave empty keeps it false.
    bool locksOutOlderWriters = false;
};

/// Every feature's steps, in the order the program knows them (HistorySchema.cpp lists them).
std::vector<MigrationStep> historySchema();

/// The history file of the training windows: one SQLite file (Qt's QSQLITE driver), in WAL
/// mode, so several copies of the program can write to it at once, and one connection to it,
/// shared by every feature's store. Opening brings the file to the schema of the steps given:
/// all steps of each missing version, in one transaction, which also records in the file's
/// header (PRAGMA application_id) the oldest schema that may still write it.
///
/// Only real damage sets a file aside: SQLite reports it corrupt or not a database, and its
/// header or PRAGMA quick_check agree. It is then renamed with a time stamp (never deleted or
/// overwritten) and a fresh history is started; message() says so. A file of a newer schema
/// that this program may not write is opened read-only. Every other failure (busy, locked,
/// cannot open, no permission, disk full, I/O error) leaves the file alone and is tried again
/// on the next call. Create it on the thread that uses it, and use it there only.
class HistoryDatabase {
public:
    /// How the last open or write went.
    enum class Failure {
        None,
        Passing,      ///< busy, locked, cannot open, no permission, disk full...: try again
        Lasting,      ///< a statement or a schema step failed: trying again changes nothing
        NewerSchema,  ///< read-only: a newer program's file this one may not write
        Damaged,      ///< the file was damaged and has been set aside
    };

    /// "copy-checks.sqlite" in the user's data directory (QStandardPaths::AppDataLocation).
    static QString defaultPath();

    /// Opens (creating it and its directory if needed) the file at path. steps: any order;
    /// every version from 1 to the highest must have at least one (std::invalid_argument if
    /// not).
    /// busyTimeoutMs: how long SQLite waits for another writer before it reports the file
    /// busy; 0, the default, never makes the thread wait.
    explicit HistoryDatabase(QString path = defaultPath(),
                             std::vector<MigrationStep> steps = historySchema(),
                             int busyTimeoutMs = 0);
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    const QString& path() const { return m_path; }
    bool isOpen() const { return m_db.isOpen(); }

    /// The schema this program writes: the highest version of its steps.
    int schemaVersion() const { return m_schemaVersion; }
    /// The oldest schema that may write a file of schemaVersion(): the highest version of a
    /// step that locks out older writers, at least 1.
    int oldestWriter() const { return m_oldestWriter; }

    /// True while the file is open only to be read (see Failure::NewerSchema).
    bool isReadOnly() const { return m_readOnly; }

    /// What went wrong with the file, naming it and the reason, and then the note a store
    /// keeps (see setNote()); empty while all is well.
    QString message() const;
    /// The kind of the last failure.
    Failure failure() const { return m_failure; }

    /// The one store of type Store for this file, made on first use as Store(*this). Owned by
    /// the database; the reference stays valid as long as it does.
    template <typename Store>
    Store& store() {
        auto& slot = m_stores[std::type_index(typeid(Store))];
        if (!slot) slot = std::make_unique<Holder<Store>>(*this);
        return static_cast<Holder<Store>&>(*slot).store;
    }

    // For the stores.

    /// The connection, opened again when a failure closed it. False (message() set) while the
    /// file cannot be used.
    bool ensureOpen();
    QSqlDatabase& connection() { return m_db; }

    /// Runs a query that only reads, forward only, with values bound to its '?' in order.
    /// nullopt when the file cannot be used or the query fails.
    std::optional<QSqlQuery> read(const QString& sql, const QVariantList& values = {});

    /// Runs work in one write transaction (BEGIN IMMEDIATE ... COMMIT). work returns false
    /// when a statement of its query failed. On any failure the transaction is rolled back,
    /// message() becomes "<what> could not be saved in <path> (<reason>)." and the connection
    /// is closed unless the file was only busy; it is opened again on the next call; a
    /// damaged file is set aside then. On success message() is cleared. A read-only file
    /// (failure() NewerSchema) is never written; its message stays. busyWaitMs: how long the
    /// write may wait for another copy's write [ms]; stores that cannot hold what they save
    /// for later wait rather than lose it.
    bool write(const QString& what, const std::function<bool(QSqlQuery&)>& work,
               int busyWaitMs = 0);

    /// A sentence message() ends with until the store takes it back (empty): what it does
    /// about a failure that lasts beyond the call that met it.
    void setNote(QString note) { m_note = std::move(note); }

private:
    struct AnyStore {
        virtual ~AnyStore() = default;
    };
    template <typename Store>
    struct Holder : AnyStore {
        explicit Holder(HistoryDatabase& db) : store(db) {}
        Store store;
    };

    enum class Opened { Yes, ReadOnly, Passing, Lasting, Damaged };
    Opened tryOpen(QString& reason);
    bool openConnection(bool readOnly);
    bool confirmDamage(QString& reason);
    bool startAfresh(const QString& reason);
    bool setAside(QString& keptAs);
    bool migrate(QString& reason, QSqlError& error);
    void close();

    QString m_path;
    std::vector<MigrationStep> m_steps;  ///< by version, each version's in the order given
    int m_schemaVersion = 0;
    int m_oldestWriter = 1;
    int m_busyTimeoutMs = 0;
    bool m_readOnly = false;
    Failure m_failure = Failure::None;
    QString m_connection;
    QSqlDatabase m_db;
    QString m_message;
    QString m_note;
    std::map<std::type_index, std::unique_ptr<AnyStore>> m_stores;
};

}  // namespace training
