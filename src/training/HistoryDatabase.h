#pragma once

#include <QSqlDatabase>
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
};

/// Every feature's steps, in the order the program knows them (HistorySchema.cpp lists them).
std::vector<MigrationStep> historySchema();

/// The history file of the training windows: one SQLite file (Qt's QSQLITE driver), in WAL
/// mode with a busy timeout, so several copies of the program can write to it at once, and one
/// connection to it, shared by every feature's store. Opening brings the file to the schema of
/// the steps given: all steps of each missing version, in one transaction. A file that cannot
/// be opened, is not a database, or carries a newer schema is renamed aside with a time stamp
/// (never deleted or overwritten) and a fresh history is started; message() then says so.
/// Create it on the thread that uses it, and use it there only.
class HistoryDatabase {
public:
    /// "copy-checks.sqlite" in the user's data directory (QStandardPaths::AppDataLocation).
    static QString defaultPath();

    /// Opens (creating it and its directory if needed) the file at path. steps: any order;
    /// every version from 1 to the highest must have at least one (std::invalid_argument if
    /// not).
    explicit HistoryDatabase(QString path = defaultPath(),
                             std::vector<MigrationStep> steps = historySchema());
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    const QString& path() const { return m_path; }
    bool isOpen() const { return m_db.isOpen(); }

    /// The schema this program writes: the highest version of its steps.
    int schemaVersion() const { return m_schemaVersion; }

    /// What went wrong with the file, naming it and the reason; empty while all is well.
    const QString& message() const { return m_message; }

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
    /// is closed unless the file was only busy; it is opened again on the next call. On
    /// success message() is cleared.
    bool write(const QString& what, const std::function<bool(QSqlQuery&)>& work);

private:
    struct AnyStore {
        virtual ~AnyStore() = default;
    };
    template <typename Store>
    struct Holder : AnyStore {
        explicit Holder(HistoryDatabase& db) : store(db) {}
        Store store;
    };

    enum class OpenFailure { None, Damaged, Busy, Unavailable };
    OpenFailure tryOpen(QString& reason);
    bool setAside(QString& keptAs);
    bool migrate(int from, QString& reason);
    void close();

    QString m_path;
    std::vector<MigrationStep> m_steps;  ///< by version, each version's in the order given
    int m_schemaVersion = 0;
    QString m_connection;
    QSqlDatabase m_db;
    QString m_message;
    std::map<std::type_index, std::unique_ptr<AnyStore>> m_stores;
};

}  // namespace training
