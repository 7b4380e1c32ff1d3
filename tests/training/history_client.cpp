// A copy of the program's history side as a process of its own, for the tests that need
// several processes on one file, a process killed mid-way, or one with other limits or rights:
//   history_client save PATH TAG COUNT   saves COUNT checks, copy "TAG i"; prints "saved TAG i"
//                                        once each is committed, and on stderr how many of them
//                                        were held first
//   history_client read PATH STOPFILE    reads the checks until STOPFILE exists; fails when a
//                                        reading shows a writer's checks out of order or gapped
//   history_client probe PATH [MODE]     opens the history and saves one check, printing what
//                                        happened as key=value lines (opened: the message after
//                                        opening; message: after the save); MODE fill-fds first
//                                        uses up every file descriptor, full lets the file grow
//                                        no more and saves a long check
#include <fcntl.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include "engine/PracticeText.h"
#include "training/CheckStore.h"
#include "training/HistoryDatabase.h"

namespace {

using namespace std::chrono_literals;
using training::CheckEntry;
using training::CheckStore;
using training::HistoryDatabase;

CheckEntry checkOf(const QString& copy) {
    CheckEntry e;
    e.checkedAt = QDateTime::currentDateTimeUtc();
    e.settings = {20, 18, 650, engine::OutputDevice::SoundCard};
    e.sentRecord = "paris";
    e.copy = copy;
    e.result = training::checkCopy(e.sentRecord, engine::toCp1252(e.copy));
    return e;
}

// Saves what is held until nothing is, as the retry timer would; false after a long while.
bool drain(CheckStore& store) {
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (store.heldCount() > 0) {
        if (std::chrono::steady_clock::now() > until) return false;
        QThread::msleep(2);
        store.saveHeld();
    }
    return true;
}

int save(const QString& path, const QString& tag, int count) {
    HistoryDatabase history(path);
    CheckStore& store = history.store<CheckStore>();
    const auto told = store.onSaved([](const CheckEntry& e) {
        std::printf("saved %s\n", qPrintable(e.copy));
        std::fflush(stdout);
    });
    int held = 0;
    for (int i = 0; i < count; ++i) {
        const CheckEntry e = checkOf(QStringLiteral("%1 %2").arg(tag).arg(i));
        if (!store.save(e)) {
            if (store.heldCount() == 0) {
                std::fprintf(stderr, "lost: %s\n", qPrintable(history.message()));
                return 2;
            }
            ++held;
        }
        if (!drain(store)) {
            std::fprintf(stderr, "still held: %s\n", qPrintable(history.message()));
            return 3;
        }
    }
    std::fprintf(stderr, "held %d of %d\n", held, count);
    return 0;
}

int read(const QString& path, const QString& stopFile) {
    HistoryDatabase history(path);
    int readings = 0;
    while (!QFile::exists(stopFile)) {
        auto q = history.read(QStringLiteral("SELECT copy_text FROM checks ORDER BY id"));
        if (!q) continue;  // busy for a moment
        std::map<QString, int> next;
        while (q->next()) {
            const QStringList parts = q->value(0).toString().split(QLatin1Char(' '));
            if (parts.size() != 2) continue;
            int& expected = next[parts[0]];
            if (parts[1].toInt() != expected) {
                std::fprintf(stderr, "%s came after %d\n", qPrintable(q->value(0).toString()),
                             expected - 1);
                return 1;
            }
            ++expected;
        }
        ++readings;
        QThread::msleep(1);
    }
    std::printf("readings %d\n", readings);
    return 0;
}

int probe(const QString& path, const QString& mode) {
    const bool fillFds = mode == QLatin1String("fill-fds");
    const bool full = mode == QLatin1String("full");
    // A running program has its SQL driver loaded before it meets the limit.
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("driver"));
    std::vector<int> filled;
    if (fillFds) {
        for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0; fd = ::open("/dev/null", O_RDONLY)) {
            filled.push_back(fd);
        }
    }
    HistoryDatabase history(path);
    const QString opened = history.message();
    const auto print = [&](const char* key, const QString& value) {
        std::printf("%s=%s\n", key, qPrintable(value));
    };
    print("open", QString::number(history.isOpen()));
    print("readonly", QString::number(history.isReadOnly()));
    print("opened", opened);
    CheckStore& store = history.store<CheckStore>();
    print("before", QString::number(store.count()));
    if (full) {
        // SQLite's own disk-full error: the file may not grow, and the check needs room.
        QSqlQuery q(history.connection());
        if (q.exec(QStringLiteral("PRAGMA page_count")) && q.next()) {
            const int pages = q.value(0).toInt();
            q.finish();
            q.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
        }
    }
    const bool saved =
        store.save(checkOf(full ? QStringLiteral("probe %1").arg(QString(20'000, QLatin1Char('e')))
                                : QStringLiteral("probe 0")));
    print("saved", QString::number(saved));
    print("message", history.message());
    // Given back before the rest: sanitizers need descriptors of their own to report at exit.
    for (const int fd : filled) ::close(fd);
    print("held", QString::number(store.heldCount()));
    print("after", QString::number(store.count()));
    print("quit", store.quitWarning());
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 5 && args[1] == QLatin1String("save")) {
        return save(args[2], args[3], args[4].toInt());
    }
    if (args.size() == 4 && args[1] == QLatin1String("read")) return read(args[2], args[3]);
    if (args.size() >= 3 && args[1] == QLatin1String("probe")) {
        return probe(args[2], args.value(3));
    }
    std::fprintf(stderr, "usage: history_client save|read|probe ...\n");
    return 64;
}
