// Class mode under a class of simulated learners: library clients, no windows, against a
// private mosquitto on 127.0.0.1. Measures the time from "send to class" until the last
// learner has the text, the time until the instructor's roster holds every learner's result
// after they all send, the longest pause of the instructor's event loop meanwhile, and the
// peak memory.
//
//   build/bench/class_bench [--learners N] [--per-process P]
//
// libmosquitto waits on its sockets with select(), which takes descriptors below 1024 only,
// and each client holds three; so the learners run in worker processes of P (200) each,
// forked before any thread exists. The instructor, its roster and the clock of the event loop
// are in the main process. Workers report CLOCK_MONOTONIC times, which all processes share.

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "net/classmode/ClassClient.h"
#include "net/classmode/ClassRoster.h"
#include "support/PrivateBroker.h"

namespace {

using namespace net::classmode;
using Clock = std::chrono::steady_clock;

// The private broker, the instructor and every learner client are given this same class name.
const QString kClass = QStringLiteral("bench");

// Nanoseconds on steady_clock; workers send these numbers up the pipe and the main process
// subtracts its own from them, which relies on every process reading the same monotonic clock.
std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

/// Peak resident memory of a process [kB] (VmHWM), 0 when it cannot be read.
long peakRssKb(const std::string& pid = "self") {
    // With the default "self" this reads the calling process; main also passes the broker's pid to
    // read the broker's figure.
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind at position 0 is a starts-with test; atol skips the blanks after the six
        // characters of the key and stops at the unit, so "VmHWM:   51200 kB" gives 51200.
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    // A missing line or an unreadable file, such as that of a process that has ended, gives 0.
    return 0;
}

void writeLine(int fd, const std::string& line) {
    const std::string text = line + "\n";
    // The whole line goes out in one write; a short or failed write ends the process with code 3
    // through _Exit, which runs no destructors or exit handlers.
    if (::write(fd, text.data(), text.size()) != ssize_t(text.size())) {
        std::_Exit(3);
    }
}

/// Reads whole lines from a pipe; returns false at its end.
bool readLine(int fd, std::string& buffer, std::string& line) {
    // A whole line already in the buffer is returned before anything is read; bytes after its
    // newline stay in the buffer for the next call, so each pipe needs a buffer that lives as long
    // as the pipe.
    for (;;) {
        const auto end = buffer.find('\n');
        if (end != std::string::npos) {
            line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            return true;
        }
        char chunk[256];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        // 0 means every write end is closed and a negative value is an error; both end the
        // reading, and an unfinished last line stays in the buffer.
        if (got <= 0) {
            return false;
        }
        buffer.append(chunk, std::size_t(got));
    }
}

// A made-up result whose errors cycle with the learner's number: learner 4 has 4 % 3 = 1, so 9
// correct, 1 wrong, accuracy 0.9 and 'q' at {2, 1, 1, 0, 0}. Its textId is taken from the text, so
// the roster counts it against that text.
LearnerResult resultOf(const ClassText& text, int learner) {
    LearnerResult result;
    result.textId = text.id;
    result.name = QStringLiteral("Learner %1").arg(learner);
    result.sentChars = 10;
    result.correct = 10 - learner % 3;
    result.wrong = learner % 3;
    result.accuracy = result.correct / 10.0;
    result.characters[U'q'] = {2, 2 - learner % 3, learner % 3, 0, 0};
    result.characters[U'e'] = {8, 8, 0, 0, 0};
    result.copy = text.text;
    result.copiedAt = QDateTime::currentDateTimeUtc();
    return result;
}

QString learnerName(int number) {
    // Five digits padded with zeros, so 7 gives "L00007"; main builds the broker's list of names
    // with the same function, so the names match the workers' usernames.
    return QStringLiteral("L%1").arg(number, 5, 10, QLatin1Char('0'));
}

/// A worker process: learners first .. first+count-1, driven by lines from the main process.
int runWorker(int commands, int reports, int first, int count) {
    int argc = 1;
    char name[] = "class_bench_worker";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    std::vector<std::unique_ptr<LearnerClient>> learners;
    int connected = 0;
    int received = 0;
    std::int64_t lastReceivedNs = 0;
    std::string buffer;
    QSocketNotifier notifier(commands, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        std::string line;
        // The end of the command pipe is taken as "quit": the learners are destroyed, the peak
        // memory goes up as "rss <kB>", and _Exit ends the process from inside the event loop.
        if (!readLine(commands, buffer, line) || line == "quit") {
            learners.clear();
            writeLine(reports, "rss " + std::to_string(peakRssKb()));
            std::_Exit(0);
        }
        if (line.rfind("open ", 0) == 0) {
            BrokerAccount account;
            // "open <port> <secret>": the port lies between offset 5 and the next blank and the
            // secret is the rest, so "open 40000 xyz" gives port 40000 and secret "xyz".
            const auto blank = line.find(' ', 5);
            account.port = std::uint16_t(std::stoi(line.substr(5, blank - 5)));
            const QString secret = QString::fromStdString(line.substr(blank + 1));
            account.connectTimeoutMs = 60000;
            for (int i = 0; i < count; ++i) {
                const int number = first + i;
                // Each learner logs in as himself, with the password the broker made for him.
                account.username = learnerName(number);
                account.password = secret + QLatin1Char('-') + account.username;
                auto learner = std::make_unique<LearnerClient>(
                    kClass, learnerName(number), QStringLiteral("Learner %1").arg(number));
                // Only when the count reaches every learner of this worker does one "ready" line
                // go up.
                QObject::connect(&learner->link(), &MqttLink::connected, [&] {
                    if (++connected == count) writeLine(reports, "ready");
                });
                // One failed connection ends the whole worker with code 4; main then meets the end
                // of its report pipe and stops with "a worker ended early".
                QObject::connect(&learner->link(), &MqttLink::failed, [](const QString& reason) {
                    std::fprintf(stderr, "class_bench: a learner could not connect: %s\n",
                                 qPrintable(reason));
                    std::_Exit(4);
                });
                QObject::connect(learner.get(), &LearnerClient::textReceived, [&] {
                    lastReceivedNs = std::max(lastReceivedNs, nowNs());
                    // The report is the latest arrival among this worker's learners, sent once all
                    // of them have the text.
                    if (++received == count)
                        writeLine(reports, "got " + std::to_string(lastReceivedNs));
                });
                learner->open(account);
                learners.push_back(std::move(learner));
            }
        } else if (line.rfind("results ", 0) == 0) {
            // A text with the id from the command, so every result's textId matches the
            // instructor's text.
            const ClassText text{QString::fromStdString(line.substr(8)),
                                 QStringLiteral("CQ CQ DE BENCH K"), std::nullopt,
                                 QDateTime::currentDateTimeUtc()};
            for (int i = 0; i < count; ++i) {
                learners[std::size_t(i)]->sendResult(resultOf(text, first + i));
            }
        }
    });
    // exec only ends through _Exit in the handler; its result would be passed to _Exit by the
    // caller.
    return app.exec();
}

// One per worker process, held by the main process.
struct Worker {
    pid_t pid = -1;
    int commands = -1;  ///< main process writes
    int reports = -1;   ///< main process reads
    // The unread part of the report pipe after the last whole line, kept between readLine calls.
    std::string buffer;
};

}  // namespace

int main(int argc, char* argv[]) {
    int learners = 1000;
    int perProcess = 200;
    // Options are read in pairs; unknown options and a lone last argument are ignored, and atoi's
    // 0 for a non-number fails the check below.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--learners") {
            learners = std::atoi(argv[i + 1]);
        } else if (option == "--per-process") {
            perProcess = std::atoi(argv[i + 1]);
        }
    }
    // 300 learners at three descriptors each take 900, which stays under the 1024 that select()
    // accepts.
    if (learners < 1 || perProcess < 1 || perProcess > 300) {
        std::fprintf(stderr, "usage: class_bench [--learners N>=1] [--per-process 1..300]\n");
        return 2;
    }
    // The broker holds a socket per learner; it inherits the limit.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    // Room is kept for one socket per learner plus 100 others: 1000 learners need a limit of at
    // least 1100.
    if (files.rlim_cur < rlim_t(learners) + 100) {
        std::fprintf(stderr, "class_bench: %d learners need more open files than the limit %lu\n",
                     learners, static_cast<unsigned long>(files.rlim_cur));
        return 1;
    }

    std::vector<Worker> workers;
    // With 1000 learners and 300 per process, workers start at 0, 300, 600 and 900, and the last
    // has 1000 − 900 = 100 learners.
    for (int first = 0; first < learners; first += perProcess) {
        int down[2];
        int up[2];
        // down carries commands from main to the worker, up carries its reports back.
        if (::pipe(down) != 0 || ::pipe(up) != 0) {
            std::perror("class_bench: pipe");
            return 1;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(down[1]);
            ::close(up[0]);
            // Without closing these, a later worker would hold open a write end of an earlier
            // worker's command pipe, and that worker's reading would never meet the pipe's end.
            for (const Worker& other : workers) {
                ::close(other.commands);
                ::close(other.reports);
            }
            // The child leaves here and never returns into main's code.
            std::_Exit(runWorker(down[0], up[1], first, std::min(perProcess, learners - first)));
        }
        ::close(down[0]);
        ::close(up[1]);
        workers.push_back({pid, down[1], up[0], {}});
    }

    // Made only after every fork, so that no worker inherits Qt's threads or state.
    QCoreApplication app(argc, argv);
    if (!testsupport::mosquittoInstalled()) {
        std::fprintf(stderr, "class_bench: mosquitto is not installed\n");
        // The workers are already running and waiting for commands, so they are ended before
        // leaving.
        for (const Worker& worker : workers) ::kill(worker.pid, SIGTERM);
        return 1;
    }
    QStringList names;
    for (int number = 0; number < learners; ++number) {
        names << learnerName(number);
    }
    testsupport::PrivateBroker broker(kClass, -1, names);
    // Reads each worker's pipe in turn, blocking and skipping other lines until one starts with
    // the prefix; the end of a pipe first stops the program. The values come back in worker order
    // with the prefix removed, and the instructor's event loop does not run meanwhile.
    const auto awaitAll = [&](const std::string& prefix, std::vector<std::string>& values) {
        values.clear();
        for (Worker& worker : workers) {
            std::string line;
            while (readLine(worker.reports, worker.buffer, line) && line.rfind(prefix, 0) != 0) {
            }
            if (line.rfind(prefix, 0) != 0) {
                std::fprintf(stderr, "class_bench: a worker ended early\n");
                std::exit(1);
            }
            values.push_back(line.substr(prefix.size()));
        }
    };

    InstructorClient instructor(kClass);
    ClassRoster roster;
    // The roster is filled only from these two signals, and the waits below poll it.
    QObject::connect(&instructor, &InstructorClient::resultReceived,
                     [&](const QString& id, const LearnerResult& r) { roster.applyResult(id, r); });
    QObject::connect(&instructor, &InstructorClient::presenceChanged,
                     [&](const QString& id, const Presence& p) { roster.applyPresence(id, p); });
    instructor.open(broker.instructor());
    if (!testsupport::spinUntil([&] { return instructor.link().isConnected(); }, 10000)) {
        std::fprintf(stderr, "class_bench: the instructor could not connect\n");
        return 1;
    }
    for (const Worker& worker : workers) {
        writeLine(worker.commands, "open " + std::to_string(broker.plan().port) + " " +
                                       broker.learnerSecret().toStdString());
    }
    std::vector<std::string> values;
    // Blocks until every worker has all its learners connected.
    awaitAll("ready", values);
    // Then a roster row per learner is awaited; the result of this wait is not checked.
    testsupport::spinUntil([&] { return roster.rows().size() >= std::size_t(learners); }, 10000);

    // The event loop's clock: the longest time between two of its ticks while the class works.
    std::int64_t lastTickNs = nowNs();
    std::int64_t longestGapNs = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    // Each tick keeps the largest gap from the one before: ticks at 0, 2 and 4 ms and then at 19
    // ms give 15 ms. Blocking reads in this process show up here as long gaps.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const std::int64_t now = nowNs();
        longestGapNs = std::max(longestGapNs, now - lastTickNs);
        lastTickNs = now;
    });
    tick.start(2);

    const ClassText text{QStringLiteral("bench-1"), QStringLiteral("CQ CQ DE BENCH K"),
                         ClassKeying{20, 15, 600}, QDateTime::currentDateTimeUtc()};
    // The start is taken just before sending; the end comes from the workers' clocks.
    const std::int64_t sentNs = nowNs();
    instructor.sendText(text);
    std::int64_t lastReceivedNs = 0;
    for (Worker& worker : workers) {
        // Read as each worker reports, so that the instructor's loop keeps running.
        std::string line;
        testsupport::spinUntil(
            [&] {
                pollfd ready{worker.reports, POLLIN, 0};
                // A zero timeout only tests for waiting bytes, so each check returns at once.
                return ::poll(&ready, 1, 0) > 0;
            },
            30000);
        // This read still blocks until a whole line is there; lines other than "got " are skipped.
        while (readLine(worker.reports, worker.buffer, line) && line.rfind("got ", 0) != 0) {
        }
        // The latest arrival over all workers: sent at 1 000 000 000 ns and last "got" at 1 250
        // 000 000 ns give 250.0 ms.
        lastReceivedNs = std::max<std::int64_t>(lastReceivedNs, std::stoll(line.substr(4)));
    }
    const double receivedMs = (lastReceivedNs - sentNs) / 1e6;

    for (const Worker& worker : workers) {
        writeLine(worker.commands, "results " + text.id.toStdString());
    }
    // Taken after the commands have been written to every worker.
    const std::int64_t askedNs = nowNs();
    const bool all = testsupport::spinUntil(
        [&] { return roster.resultsFor(text.id) == std::size_t(learners); }, 30000);
    const double shownMs = (nowNs() - askedNs) / 1e6;
    // The gap figure covers the time from the tick's start to here, the text and the results both.
    tick.stop();
    // The figures are still printed on a shortfall, but the exit code becomes 1.
    if (!all) {
        std::fprintf(stderr, "class_bench: only %zu of %d results came\n",
                     roster.resultsFor(text.id), learners);
    }

    // Read while the broker runs; once it has stopped its status file is gone and this would be 0.
    const long brokerRssKb = peakRssKb(std::to_string(broker.pid()));
    long learnersRssKb = 0;
    for (Worker& worker : workers) {
        writeLine(worker.commands, "quit");
    }
    // Every worker answers "quit" with its peak in kB; the sum over workers is the learners'
    // memory.
    awaitAll("rss ", values);
    for (const std::string& value : values) learnersRssKb += std::atol(value.c_str());
    for (const Worker& worker : workers) ::waitpid(worker.pid, nullptr, 0);
    instructor.close();
    broker.stop();

    std::printf(
        "class_bench: %zu worker processes of learners (peak RSS %.1f MB together), mosquitto %.1f "
        "MB\n",
        workers.size(), learnersRssKb / 1024.0, brokerRssKb / 1024.0);
    std::printf(
        "class_bench: %d learners, text received by all in %.1f ms, results shown in %.1f ms, "
        "longest UI gap %.1f ms, peak RSS %.1f MB\n",
        learners, receivedMs, shownMs, longestGapNs / 1e6, peakRssKb() / 1024.0);
    return all ? 0 : 1;
}
