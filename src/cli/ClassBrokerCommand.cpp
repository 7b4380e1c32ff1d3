#include "cli/ClassBrokerCommand.h"

#include <signal.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "net/classmode/ClassBroker.h"
#include "net/classmode/ClassClient.h"
#include "net/classmode/ClassTopics.h"

namespace cli {
namespace {

std::atomic<int> stopSignal{0};

void noteStop(int signal) {
    stopSignal.store(signal);
}

void print(FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

QString hostName() {
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? QString::fromLocal8Bit(name)
                                                     : QStringLiteral("localhost");
}

}  // namespace

QString classBrokerHelp() {
    return QStringLiteral(
        "Usage: dravelkine class-broker --class NAME [--port N] [--bind ADDRESS] [--dir DIR]\n"
        "Runs a Mosquitto broker for one class: the instructor keys texts to every learner\n"
        "and sees each learner's scored copy. Prints the address and two passwords, one for\n"
        "the instructor and one for the learners; Ctrl+C stops the broker.\n\n"
        "  --class NAME     the class: 1 to 64 letters, digits, '_' or '-'\n"
        "  --port N         the port to listen on (1883)\n"
        "  --bind ADDRESS   listen on this address only (every interface)\n"
        "  --dir DIR        the broker's files: configuration, password file (hashed), ACL,\n"
        "                   database and log (~/.local/share/dravelkine/classes/NAME)\n"
        "  -h, --help       show this help\n");
}

ClassBrokerRequest parseClassBrokerArguments(const QStringList& args) {
    ClassBrokerRequest request;
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption className(QStringLiteral("class"), QString(), QStringLiteral("name"));
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("n"));
    const QCommandLineOption bind(QStringLiteral("bind"), QString(), QStringLiteral("address"));
    const QCommandLineOption dir(QStringLiteral("dir"), QString(), QStringLiteral("dir"));
    parser.addOptions({help, className, port, bind, dir});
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
        const uint number = parser.value(port).toUInt(&ok);
        if (!ok || number < 1 || number > 65535) {
            request.message = QStringLiteral("the port '%1' is not a number from 1 to 65535")
                                  .arg(parser.value(port));
            return request;
        }
        request.port = static_cast<std::uint16_t>(number);
    }
    request.bindAddress = parser.value(bind);
    request.directory =
        parser.isSet(dir) ? parser.value(dir)
                          : QDir::homePath() + QStringLiteral("/.local/share/dravelkine/classes/") +
                                request.className;
    request.kind = ClassBrokerRequest::Kind::Run;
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
    net::classmode::BrokerPlan plan;
    plan.className = request.className;
    plan.directory = QDir(request.directory).absolutePath();
    plan.port = request.port;
    plan.bindAddress = request.bindAddress;
    plan.instructorPassword = net::classmode::randomPassword();
    do {
        plan.learnerPassword = net::classmode::randomPassword();
    } while (plan.learnerPassword == plan.instructorPassword);

    // Caught before the broker starts, so that a Ctrl+C at any time stops it.
    stopSignal.store(0);
    struct sigaction action {};
    action.sa_handler = &noteStop;
    sigemptyset(&action.sa_mask);
    struct sigaction previousInterrupt {};
    struct sigaction previousTerminate {};
    sigaction(SIGINT, &action, &previousInterrupt);
    sigaction(SIGTERM, &action, &previousTerminate);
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
        broker.start(config, plan.port, plan.directory + QStringLiteral("/mosquitto.log"));
    } catch (const net::classmode::BrokerError& error) {
        print(stderr, QStringLiteral("dravelkine class-broker: %1\n")
                          .arg(QString::fromStdString(error.what())));
        return 1;
    }
    print(stdout,
          QStringLiteral("Class \"%1\" on %2:%3 (mosquitto, pid %4)\n"
                         "  instructor: user \"%5\", password %6\n"
                         "  learners:   user \"%7\", password %8\n"
                         "Files in %9. Press Ctrl+C to stop the broker.\n")
              .arg(plan.className, plan.bindAddress.isEmpty() ? hostName() : plan.bindAddress)
              .arg(plan.port)
              .arg(broker.pid())
              .arg(QLatin1String(net::classmode::kInstructorUser), plan.instructorPassword,
                   QLatin1String(net::classmode::kLearnerUser), plan.learnerPassword,
                   plan.directory));
    while (stopSignal.load() == 0 && broker.running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (stopSignal.load() == 0) {
        print(stderr,
              QStringLiteral("dravelkine class-broker: mosquitto ended; see %1/mosquitto.log\n")
                  .arg(plan.directory));
        return 1;
    }
    broker.stop();
    print(stdout, QStringLiteral("Broker stopped.\n"));
    return 0;
}

}  // namespace cli
