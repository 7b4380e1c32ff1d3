/*
 * Implements "class-broker": parses its arguments into a ClassBrokerRequest, then prints help,
 * refuses with status 2, changes a class's accounts, or runs a broker until a signal arrives. Both
 * the change path and the run path first read an optional learners file through readLearnerNames,
 * then work on net::classmode::BrokerAccounts kept in the class's absolute directory. Each newly
 * made password is printed once. Changing accounts checks every name before it changes anything,
 * saves, and asks a running broker to reload. Running writes the broker files before saving the
 * accounts, starts the broker, and polls until SIGINT, SIGTERM or the broker's own exit.
 */
#include "cli/ClassBrokerCommand.h"

#include <signal.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "net/classmode/ClassBroker.h"
#include "net/classmode/ClassClient.h"
#include "net/classmode/ClassTopics.h"

namespace cli {
namespace {

// Written only by the signal handler and polled by the wait loop in runClassBroker; 0 means no
// signal yet.
std::atomic<int> stopSignal{0};

// The handler only records the signal number; the stopping is done by the wait loop.
void noteStop(int signal) {
    stopSignal.store(signal);
}

void print(FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    // Flushed at once so each message shows up even when the stream is piped and the process then
    // sits in the wait loop.
    std::fflush(stream);
}

QString hostName() {
    char name[256] = {};
    // Passing one byte less than the buffer keeps the last zero byte, so the name stays terminated
    // even when it is cut short.
    return ::gethostname(name, sizeof name - 1) == 0 ? QString::fromLocal8Bit(name)
                                                     : QStringLiteral("localhost");
}

QString learnerLine(const QString& learner, const QString& password) {
    return QStringLiteral("  learner \"%1\": password %2\n").arg(learner, password);
}

// Applies --add-learner, --learners, --remove-learner and --new-password to the class in
// directory. Returns 0 after printing each new password, or 1 with the BrokerError's reason.
int manageAccounts(const ClassBrokerRequest& request, const QStringList& fromFile,
                   const QString& directory) {
    QString said;
    pid_t broker = -1;
    try {
        net::classmode::BrokerAccounts accounts(directory);
        // Names from the file come first, then names from --add-learner. Each source checks its
        // own duplicates, so a name present in both is only caught by the count below.
        const QStringList added = fromFile + request.addLearners;
        // Everything is checked before anything changes.
        for (const QString& learner : added) {
            if (added.count(learner) > 1) {
                throw net::classmode::BrokerError(
                    QStringLiteral("'%1' is named twice.").arg(learner).toStdString());
            }
            // An existing learner is refused here rather than silently given a new password.
            if (accounts.has(learner)) {
                throw net::classmode::BrokerError(
                    QStringLiteral("'%1' is already in the class; --new-password %1 gives "
                                   "him a new password.")
                        .arg(learner)
                        .toStdString());
            }
        }
        // Names to remove or renew must already have an account; for --new-password this includes
        // the instructor.
        for (const QString& user : request.removeLearners + request.newPasswords) {
            if (!accounts.has(user)) {
                throw net::classmode::BrokerError(
                    QStringLiteral("'%1' is not in the class \"%2\" (%3).")
                        .arg(user, request.className, directory)
                        .toStdString());
            }
        }
        // Passwords are set only once every check above has passed.
        for (const QString& learner : added) {
            const QString password = net::classmode::randomPassword();
            accounts.setPassword(learner, password);
            said += learnerLine(learner, password);
        }
        for (const QString& user : request.newPasswords) {
            const QString password = net::classmode::randomPassword();
            accounts.setPassword(user, password);
            // The instructor's line does not quote a name, so it reads differently from a
            // learner's line.
            said += user == QLatin1String(net::classmode::kInstructorUser)
                        ? QStringLiteral("  instructor: new password %1\n").arg(password)
                        : QStringLiteral("  learner \"%1\": new password %2\n").arg(user, password);
        }
        for (const QString& learner : request.removeLearners) {
            accounts.remove(learner);
            said += QStringLiteral("  learner \"%1\" removed\n").arg(learner);
        }
        accounts.save();
        // A positive result is the pid of a broker that was running and took the changes;
        // otherwise no broker was running.
        broker = net::classmode::reloadBroker(directory);
    } catch (const net::classmode::BrokerError& error) {
        print(stderr, QStringLiteral("dravelkine class-broker: %1 Nothing was changed.\n")
                          .arg(QString::fromStdString(error.what())));
        return 1;
    }
    said +=
        broker > 0
            ? QStringLiteral(
                  "The broker (pid %1) uses them now; a removed learner or an old "
                  "password is refused.\n")
                  .arg(broker)
            : QStringLiteral("No broker runs on %1; it uses them when it starts.\n").arg(directory);
    // The hash note is printed only when a password was actually made; a pure removal leaves it
    // out.
    if (!request.addLearners.isEmpty() || !fromFile.isEmpty() || !request.newPasswords.isEmpty()) {
        said += QStringLiteral("Each new password is shown this once; only its hash is kept.\n");
    }
    print(stdout, said);
    return 0;
}

}  // namespace

QString classBrokerHelp() {
    // The options below are described only here; the parser's options carry no descriptions.
    return QStringLiteral(
        "Usage: dravelkine class-broker --class NAME [--learners FILE] [--port N]\n"
        "                               [--bind ADDRESS] [--dir DIR]\n"
        "       dravelkine class-broker --class NAME [--dir DIR] [--add-learner NAME]...\n"
        "                               [--learners FILE] [--remove-learner NAME]...\n"
        "                               [--new-password NAME]...\n"
        "Runs a Mosquitto broker for one class: the instructor keys texts to every learner\n"
        "and sees each learner's scored copy. The instructor and each learner have an account\n"
        "of their own; a new password is printed once and only its hash is kept. Ctrl+C stops\n"
        "the broker. With --add-learner, --remove-learner or --new-password it changes the\n"
        "class's accounts instead, and a broker running on DIR takes them at once.\n\n"
        "  --class NAME           the class: 1 to 64 letters, digits, '_' or '-'\n"
        "  --learners FILE        adds the learners named in FILE, one a line\n"
        "  --add-learner NAME     adds a learner: his name is his user name and learner id,\n"
        "                         1 to 64 letters, digits, '_' or '-'\n"
        "  --remove-learner NAME  takes a learner out: he is refused from then on\n"
        "  --new-password NAME    gives a learner (or the instructor) a new password; the old\n"
        "                         one is refused\n"
        "  --port N               the port to listen on (1883)\n"
        "  --bind ADDRESS         listen on this address only (every interface)\n"
        "  --dir DIR              the broker's files: configuration, password file (hashed),\n"
        "                         ACL, database and log (~/.local/share/dravelkine/classes/NAME)\n"
        "  -h, --help             show this help\n");
}

// Appends each valid name in text to names. Blank lines and lines starting with '#' are skipped,
// and surrounding whitespace is trimmed, which also drops the '\r' of CRLF lines. On the first bad
// name or repeat, it fills problem with a 1-based line number and returns false.
bool readLearnerNames(const QString& text, QStringList* names, QString* problem) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString name = lines[i].trimmed();
        if (name.isEmpty() || name.startsWith(QLatin1Char('#'))) {
            continue;
        }
        // The message names the instructor's user so the reader knows it cannot be a learner.
        if (!net::classmode::isValidLearnerName(name)) {
            *problem = QStringLiteral(
                           "line %1: '%2' is not a learner's name (1 to 64 letters, "
                           "digits, '_' or '-', not \"%3\")")
                           .arg(i + 1)
                           .arg(name, QLatin1String(net::classmode::kInstructorUser));
            return false;
        }
        // The check runs against names as it is passed in, so names already in the list also count
        // as repeats.
        if (names->contains(name)) {
            *problem = QStringLiteral("line %1: '%2' is named twice").arg(i + 1).arg(name);
            return false;
        }
        names->append(name);
    }
    return true;
}

ClassBrokerRequest parseClassBrokerArguments(const QStringList& args) {
    ClassBrokerRequest request;
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption className(QStringLiteral("class"), QString(), QStringLiteral("name"));
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("n"));
    const QCommandLineOption bind(QStringLiteral("bind"), QString(), QStringLiteral("address"));
    const QCommandLineOption dir(QStringLiteral("dir"), QString(), QStringLiteral("dir"));
    const QCommandLineOption learners(QStringLiteral("learners"), QString(),
                                      QStringLiteral("file"));
    const QCommandLineOption add(QStringLiteral("add-learner"), QString(), QStringLiteral("name"));
    const QCommandLineOption remove(QStringLiteral("remove-learner"), QString(),
                                    QStringLiteral("name"));
    const QCommandLineOption renew(QStringLiteral("new-password"), QString(),
                                   QStringLiteral("name"));
    parser.addOptions({help, className, port, bind, dir, learners, add, remove, renew});
    // QCommandLineParser takes the first entry as the program name, so "class-broker" is put in
    // front of the real arguments.
    if (!parser.parse(QStringList{QStringLiteral("class-broker")} + args)) {
        request.message = parser.errorText();
        return request;
    }
    if (parser.isSet(help)) {
        request.kind = ClassBrokerRequest::Kind::Help;
        return request;
    }
    if (!parser.positionalArguments().isEmpty()) {
        request.message =
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
        return request;
    }
    request.className = parser.value(className);
    if (!net::classmode::isValidName(request.className)) {
        request.message =
            parser.isSet(className)
                ? QStringLiteral("the class name '%1' is not 1 to 64 letters, digits, '_' or '-'")
                      .arg(request.className)
                : QStringLiteral("--class NAME is missing");
        return request;
    }
    if (parser.isSet(port)) {
        bool ok = false;
        // For example, "0", "65536" or "-1" are all refused. The default port is left alone when
        // --port is absent.
        const uint number = parser.value(port).toUInt(&ok);
        if (!ok || number < 1 || number > 65535) {
            request.message = QStringLiteral("the port '%1' is not a number from 1 to 65535")
                                  .arg(parser.value(port));
            return request;
        }
        request.port = static_cast<std::uint16_t>(number);
    }
    request.learnersFile = parser.value(learners);
    request.addLearners = parser.values(add);
    request.removeLearners = parser.values(remove);
    request.newPasswords = parser.values(renew);
    // Learner names are outside input: checked before they reach a file or a topic.
    QStringList named;
    // One shared list covers all three options, so a name cannot be both added and removed, or
    // renewed twice.
    for (const QStringList* list :
         {&request.addLearners, &request.removeLearners, &request.newPasswords}) {
        for (const QString& name : *list) {
            // The instructor's user is accepted only with --new-password; everywhere else the
            // learner-name rule applies.
            const bool instructorsPassword = list == &request.newPasswords &&
                                             name == QLatin1String(net::classmode::kInstructorUser);
            if (!instructorsPassword && !net::classmode::isValidLearnerName(name)) {
                request.message = QStringLiteral(
                                      "'%1' is not a learner's name (1 to 64 letters, "
                                      "digits, '_' or '-', not \"%2\")")
                                      .arg(name, QLatin1String(net::classmode::kInstructorUser));
                return request;
            }
            if (named.contains(name)) {
                request.message = QStringLiteral("'%1' is named twice").arg(name);
                return request;
            }
            named << name;
        }
    }
    request.bindAddress = parser.value(bind);
    request.directory = parser.isSet(dir)
                            ? parser.value(dir)
                            : net::classmode::defaultBrokerDirectory(request.className);
    // The request is Manage only when --add-learner, --remove-learner or --new-password was given.
    // --learners alone still runs the broker.
    request.kind =
        named.isEmpty() ? ClassBrokerRequest::Kind::Run : ClassBrokerRequest::Kind::Manage;
    return request;
}

int runClassBroker(const QStringList& args) {
    const ClassBrokerRequest request = parseClassBrokerArguments(args);
    if (request.kind == ClassBrokerRequest::Kind::Help) {
        print(stdout, classBrokerHelp());
        return 0;
    }
    if (request.kind == ClassBrokerRequest::Kind::Refused) {
        print(stderr,
              QStringLiteral("dravelkine class-broker: %1\nTry 'dravelkine class-broker --help'.\n")
                  .arg(request.message));
        return 2;
    }
    QStringList fromFile;
    // The learners file is read and checked on both paths, before anything in the directory is
    // opened.
    if (!request.learnersFile.isEmpty()) {
        QFile file(request.learnersFile);
        QString problem;
        if (!file.open(QIODevice::ReadOnly)) {
            print(stderr, QStringLiteral("dravelkine class-broker: cannot read %1: %2\n")
                              .arg(request.learnersFile, file.errorString()));
            return 2;
        }
        if (!readLearnerNames(QString::fromUtf8(file.readAll()), &fromFile, &problem)) {
            print(stderr, QStringLiteral("dravelkine class-broker: %1: %2\n")
                              .arg(request.learnersFile, problem));
            return 2;
        }
    }
    // Made absolute so the messages, the broker files and the log all name the same directory
    // whatever the working directory is.
    const QString directory = QDir(request.directory).absolutePath();
    if (request.kind == ClassBrokerRequest::Kind::Manage) {
        return manageAccounts(request, fromFile, directory);
    }

    net::classmode::BrokerPlan plan;
    plan.className = request.className;
    plan.directory = directory;
    plan.port = request.port;
    plan.bindAddress = request.bindAddress;
    QString instructorPassword;
    QString newLearners;
    QStringList keptLearners;
    std::optional<net::classmode::BrokerAccounts> accounts;
    try {
        accounts.emplace(plan.directory);
        keptLearners = accounts->learners();
        // On a first run the instructor has no account yet, so one is made and its password is
        // shown below.
        if (!accounts->has(QLatin1String(net::classmode::kInstructorUser))) {
            instructorPassword = net::classmode::randomPassword();
            accounts->setPassword(QLatin1String(net::classmode::kInstructorUser),
                                  instructorPassword);
        }
        for (const QString& learner : fromFile) {
            // Unlike the change path, learners from the file who already have an account are kept
            // as they are, without an error.
            if (!accounts->has(learner)) {
                const QString password = net::classmode::randomPassword();
                accounts->setPassword(learner, password);
                newLearners += learnerLine(learner, password);
            }
        }
    } catch (const net::classmode::BrokerError& error) {
        print(stderr, QStringLiteral("dravelkine class-broker: %1\n")
                          .arg(QString::fromStdString(error.what())));
        return 1;
    }

    // Caught before the broker starts, so that a Ctrl+C at any time stops it.
    stopSignal.store(0);
    struct sigaction action {};
    action.sa_handler = &noteStop;
    sigemptyset(&action.sa_mask);
    struct sigaction previousInterrupt {};
    struct sigaction previousTerminate {};
    sigaction(SIGINT, &action, &previousInterrupt);
    sigaction(SIGTERM, &action, &previousTerminate);
    // The destructor restores the earlier handlers on every return from here on, including the
    // error returns. It holds references to the two saved actions, which are declared earlier and
    // so outlive it.
    struct Restore {
        const struct sigaction& interrupt;
        const struct sigaction& terminate;
        ~Restore() {
            sigaction(SIGINT, &interrupt, nullptr);
            sigaction(SIGTERM, &terminate, nullptr);
        }
    } restore{previousInterrupt, previousTerminate};

    net::classmode::BrokerProcess broker;
    try {
        const QString config = net::classmode::writeBrokerFiles(plan);
        // The accounts are saved only after writeBrokerFiles succeeds; if that throws, the new
        // passwords are never stored.
        accounts->save();
        broker.start(config, plan.port, plan.directory + QStringLiteral("/mosquitto.log"));
    } catch (const net::classmode::BrokerError& error) {
        print(stderr, QStringLiteral("dravelkine class-broker: %1\n")
                          .arg(QString::fromStdString(error.what())));
        return 1;
    }
    QString shown =
        QStringLiteral("Class \"%1\" on %2:%3 (mosquitto, pid %4)\n")
            .arg(plan.className, plan.bindAddress.isEmpty() ? hostName() : plan.bindAddress)
            .arg(plan.port)
            .arg(broker.pid());
    shown +=
        QStringLiteral("  instructor: user \"%1\", password %2\n")
            .arg(QLatin1String(net::classmode::kInstructorUser),
                 instructorPassword.isEmpty() ? QStringLiteral("as before") : instructorPassword);
    shown += newLearners;
    if (!keptLearners.isEmpty()) {
        shown += QStringLiteral("  learners with their passwords as before: %1\n")
                     .arg(keptLearners.join(QStringLiteral(", ")));
    }
    if (keptLearners.isEmpty() && newLearners.isEmpty()) {
        shown += QStringLiteral(
            "  no learners yet: add them with --add-learner NAME or "
            "--learners FILE\n");
    }
    if (!instructorPassword.isEmpty() || !newLearners.isEmpty()) {
        shown += QStringLiteral("Each new password is shown this once; only its hash is kept.\n");
    }
    print(
        stdout,
        shown +
            QStringLiteral("Files in %1. Press Ctrl+C to stop the broker.\n").arg(plan.directory));
    // Polls every 100 ms, so a stop request or the broker's exit is noticed within about that
    // long.
    while (stopSignal.load() == 0 && broker.running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // No signal means the broker exited on its own, which counts as a failure and points to its
    // log.
    if (stopSignal.load() == 0) {
        print(stderr,
              QStringLiteral("dravelkine class-broker: mosquitto ended; see %1/mosquitto.log\n")
                  .arg(plan.directory));
        return 1;
    }
    // The broker is stopped only on a signal; when it ended by itself, there is nothing left to
    // stop.
    broker.stop();
    print(stdout, QStringLiteral("Broker stopped.\n"));
    return 0;
}

}  // namespace cli
