/*
 * Tests the class-broker subcommand. parseClassBrokerArguments turns arguments into a request of
 * kind Run, Help, Manage or Refused, readLearnerNames reads a names file, and runClassBroker
 * either runs a mosquitto broker until SIGINT or changes the accounts in the class folder. The two
 * end-to-end tests skip unless /usr/sbin/mosquitto is executable, take a port from
 * loopback::freePort, capture the printed output and check that the passwords file holds hashes,
 * not plain passwords. The last test looks for class-broker in the subcommand table.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "cli/ClassBrokerCommand.h"
#include "cli/Subcommands.h"
#include "net/classmode/ClassBroker.h"
#include "support/Loopback.h"

namespace {

using BrokerKind = cli::ClassBrokerRequest::Kind;

// Without --port and --dir, the request gets port 1883 and a folder named after the class under
// ~/.local/share/dravelkine/classes. Any of --add-learner, --remove-learner or --new-password
// makes the kind Manage; each may repeat and keeps its order, and --new-password takes instructor
// as well as learner names.
TEST(ClassBrokerCommand, ReadsItsOptions_AndRefusesWhatCannotBeAClass) {
    const cli::ClassBrokerRequest plain = cli::parseClassBrokerArguments({"--class", "cw-1"});
    EXPECT_EQ(plain.kind, BrokerKind::Run);
    EXPECT_EQ(plain.port, 1883);
    EXPECT_EQ(plain.directory, QDir::homePath() + "/.local/share/dravelkine/classes/cw-1");
    const cli::ClassBrokerRequest full = cli::parseClassBrokerArguments(
        {"--class", "c", "--port", "8883", "--dir", "/tmp/c", "--bind", "10.0.0.1"});
    EXPECT_EQ(full.kind, BrokerKind::Run);
    EXPECT_EQ(full.port, 8883);
    EXPECT_EQ(full.directory, "/tmp/c");
    EXPECT_EQ(full.bindAddress, "10.0.0.1");
    EXPECT_EQ(cli::parseClassBrokerArguments({"--class", "c", "--help"}).kind, BrokerKind::Help);
    const cli::ClassBrokerRequest learners =
        cli::parseClassBrokerArguments({"--class", "c", "--learners", "/tmp/names"});
    EXPECT_EQ(learners.kind, BrokerKind::Run);
    EXPECT_EQ(learners.learnersFile, "/tmp/names");
    const cli::ClassBrokerRequest manage = cli::parseClassBrokerArguments(
        {"--class", "c", "--add-learner", "anna", "--add-learner", "bo", "--remove-learner", "cy",
         "--new-password", "instructor", "--new-password", "dan"});
    EXPECT_EQ(manage.kind, BrokerKind::Manage);
    EXPECT_EQ(manage.addLearners, (QStringList{"anna", "bo"}));
    EXPECT_EQ(manage.removeLearners, QStringList{"cy"});
    EXPECT_EQ(manage.newPasswords, (QStringList{"instructor", "dan"}));

    // Refusals cover a missing class, a class name with a slash, ports that are 0, above 65535 or
    // not numeric, a stray argument, --password, names that are not learner names (instructor
    // among them for add and remove), and one name both added and removed. Only part of each
    // message is matched.
    const struct {
        QStringList args;
        const char* reason;
    } refused[] = {
        {{}, "--class NAME is missing"},
        {{"--class", "a/b"}, "'a/b' is not 1 to 64"},
        {{"--class", "c", "--port", "0"}, "port '0'"},
        {{"--class", "c", "--port", "65536"}, "port '65536'"},
        {{"--class", "c", "--port", "x"}, "port 'x'"},
        {{"--class", "c", "extra"}, "unexpected argument 'extra'"},
        {{"--class", "c", "--password", "p"}, "password"},
        {{"--class", "c", "--add-learner", "a/b"}, "'a/b' is not a learner's name"},
        {{"--class", "c", "--add-learner", "instructor"}, "'instructor' is not a learner's name"},
        {{"--class", "c", "--remove-learner", "instructor"}, "'instructor' is not"},
        {{"--class", "c", "--new-password", "%u"}, "'%u' is not a learner's name"},
        {{"--class", "c", "--add-learner", "bo", "--remove-learner", "bo"}, "'bo' is named twice"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const cli::ClassBrokerRequest request = cli::parseClassBrokerArguments(c.args);
        EXPECT_EQ(request.kind, BrokerKind::Refused);
        EXPECT_TRUE(request.message.contains(c.reason)) << request.message.toStdString();
    }
}

// Lines starting with # and empty lines are skipped, blanks around a name and a trailing carriage
// return are dropped, and names come back in file order.
TEST(ClassBrokerCommand, ReadsLearnerNamesOneALine_AndNamesTheFirstLineItCannotTake) {
    QStringList names;
    QString problem;
    EXPECT_TRUE(cli::readLearnerNames("# class of May\n anna \n\nbo\r\ncy-2\n", &names, &problem))
        << problem.toStdString();
    EXPECT_EQ(names, (QStringList{"anna", "bo", "cy-2"}));

    // A refusal returns false with a problem starting "line N:" and the offending text, N counting
    // from 1. A repeated name, an inner blank, instructor, a slash and "+" are each refused.
    const struct {
        const char* text;
        const char* problem;
    } refused[] = {
        {"anna\nbo\nanna\n", "line 3: 'anna' is named twice"},
        {"anna\nanna smith\n", "line 2: 'anna smith' is not a learner's name"},
        {"instructor\n", "line 1: 'instructor' is not"},
        {"a/b\n", "line 1: 'a/b'"},
        {"x\n+\n", "line 2: '+'"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        QStringList some;
        QString why;
        EXPECT_FALSE(cli::readLearnerNames(QString::fromUtf8(c.text), &some, &why));
        EXPECT_TRUE(why.startsWith(QString::fromUtf8(c.problem))) << why.toStdString();
    }
}

bool acceptsConnections(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// runClassBroker blocks while the broker runs, so a second thread polls the port up to 500 times,
// 10 ms apart, then sends SIGINT to this process. It sends the signal even if the port never
// opened, so the test cannot hang.
TEST(ClassBrokerCommand, RunsMosquittoWithHashedPasswords_AndStopsItOnCtrlC) {
    if (!QFileInfo("/usr/sbin/mosquitto").isExecutable()) {
        GTEST_SKIP() << "mosquitto is not installed (/usr/sbin/mosquitto)";
    }
    QTemporaryDir dir;
    QFile names(dir.filePath("names.txt"));
    ASSERT_TRUE(names.open(QIODevice::WriteOnly));
    names.write("anna\nbo\n");
    names.close();
    const std::uint16_t port = loopback::freePort();
    // Ctrl+C comes once the broker takes connections.
    std::thread interrupt([port] {
        for (int i = 0; i < 500 && !acceptsConnections(port); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(::getpid(), SIGINT);
    });
    testing::internal::CaptureStdout();
    const int status = cli::runClassBroker({"--class", "morse", "--port", QString::number(port),
                                            "--bind", "127.0.0.1", "--dir", dir.path() + "/b",
                                            "--learners", names.fileName()});
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    // A std::thread destroyed while still joinable ends the program through std::terminate, so the
    // thread is joined before any check can return early.
    interrupt.join();
    EXPECT_EQ(status, 0) << out.toStdString();
    // Instructor, anna and bo must appear in that order, each with a password, and all three
    // passwords must differ.
    const QRegularExpression shown(
        R"(instructor: user "instructor", password (\S+)\n  learner "anna": password (\S+)\n)"
        R"(  learner "bo": password (\S+)\n)");
    const QRegularExpressionMatch passwords = shown.match(out);
    ASSERT_TRUE(passwords.hasMatch()) << out.toStdString();
    EXPECT_NE(passwords.captured(1), passwords.captured(2));
    EXPECT_NE(passwords.captured(2), passwords.captured(3));
    EXPECT_NE(passwords.captured(1), passwords.captured(3));
    EXPECT_TRUE(out.endsWith("Broker stopped.\n")) << out.toStdString();
    // A closed port shows the broker process really ended, not only that runClassBroker returned.
    EXPECT_FALSE(acceptsConnections(port));

    QFile file(dir.path() + "/b/passwords");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // The file starts with the instructor's entry, in the $7$ hash form, and contains none of the
    // three printed passwords in plain text.
    EXPECT_TRUE(stored.startsWith("instructor:$7$")) << stored.constData();
    EXPECT_FALSE(stored.contains(passwords.captured(1).toUtf8()));
    EXPECT_FALSE(stored.contains(passwords.captured(2).toUtf8()));
    EXPECT_FALSE(stored.contains(passwords.captured(3).toUtf8()));
    // Neither the group nor the others read bit may be set on the passwords file.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/b/mosquitto.pid")) << "left by a stopped broker";
}

/// What one run of "class-broker" printed and returned.
struct CommandRun {
    int status = -1;
    QString out;
    QString err;
};

// Captures stdout and stderr around a single runClassBroker call. Capturing must begin before the
// call and be collected after it.
CommandRun classBroker(const QStringList& args) {
    CommandRun run;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run.status = cli::runClassBroker(args);
    run.out = QString::fromStdString(testing::internal::GetCapturedStdout());
    run.err = QString::fromStdString(testing::internal::GetCapturedStderr());
    return run;
}

// A file that cannot be opened reads as an empty array, so a missing passwords file compares equal
// only to empty.
QByteArray fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Adds three learners while no broker runs, then starts one directly through writeBrokerFiles and
// BrokerProcess. Each wrong request must exit with 1, say nothing was changed and leave the
// passwords file byte for byte as before. A right request then removes bo and gives anna a new
// password, reports the running broker's pid, stores only the hash and leaves the broker running.
TEST(ClassBrokerCommand, ChangesTheAccounts_TellsTheRunningBroker_AndChangesNothingOnAMistake) {
    if (!QFileInfo("/usr/sbin/mosquitto").isExecutable()) {
        GTEST_SKIP() << "mosquitto is not installed (/usr/sbin/mosquitto)";
    }
    QTemporaryDir dir;
    const QString folder = dir.filePath("c");
    const QStringList where{"--class", "c", "--dir", folder};
    const CommandRun added = classBroker(
        where + QStringList{"--add-learner", "anna", "--add-learner", "bo", "--add-learner", "cy"});
    ASSERT_EQ(added.status, 0) << added.err.toStdString();
    const QRegularExpression annas(R"(learner "anna": password (\S+)\n)");
    const QString annasPassword = annas.match(added.out).captured(1);
    EXPECT_FALSE(annasPassword.isEmpty()) << added.out.toStdString();
    // With no broker on the class's port, the command still writes the accounts and says so.
    EXPECT_TRUE(added.out.contains("No broker runs on")) << added.out.toStdString();
    const QByteArray before = fileText(folder + "/passwords");
    // The preceding newline requires bo and cy to start their own lines, each in the $7$ hash
    // form.
    EXPECT_TRUE(before.contains("\nbo:$7$") && before.contains("\ncy:$7$")) << before.constData();

    net::classmode::BrokerPlan plan;
    plan.className = "c";
    plan.directory = folder;
    plan.port = loopback::freePort();
    plan.bindAddress = "127.0.0.1";
    net::classmode::BrokerProcess broker;
    broker.start(net::classmode::writeBrokerFiles(plan), plan.port, folder + "/mosquitto.log");

    // A mistake anywhere in the request changes nothing.
    for (const QStringList& wrong : {
             // Adding an existing learner, removing an unknown one together with a valid addition,
             // and a new instructor password are each refused here. The valid eve addition must
             // therefore not be applied either.
             QStringList{"--add-learner", "anna"},
             QStringList{"--remove-learner", "dan", "--add-learner", "eve"},
             QStringList{"--new-password", "instructor"},
         }) {
        SCOPED_TRACE(wrong.join(' ').toStdString());
        const CommandRun refused = classBroker(where + wrong);
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(refused.err.contains("Nothing was changed.")) << refused.err.toStdString();
        EXPECT_EQ(fileText(folder + "/passwords"), before);
    }

    const CommandRun changed =
        classBroker(where + QStringList{"--remove-learner", "bo", "--new-password", "anna"});
    ASSERT_EQ(changed.status, 0) << changed.err.toStdString();
    EXPECT_TRUE(
        changed.out.contains(QString("The broker (pid %1) uses them now").arg(broker.pid())))
        << changed.out.toStdString();
    EXPECT_TRUE(changed.out.contains("learner \"bo\" removed")) << changed.out.toStdString();
    const QString newPassword = QRegularExpression(R"(learner "anna": new password (\S+)\n)")
                                    .match(changed.out)
                                    .captured(1);
    EXPECT_FALSE(newPassword.isEmpty()) << changed.out.toStdString();
    // The new password must differ from the one made when anna was added.
    EXPECT_NE(newPassword, annasPassword);
    const QByteArray after = fileText(folder + "/passwords");
    // bo's line is gone, and anna's new password does not appear in plain text.
    EXPECT_FALSE(after.contains("\nbo:")) << after.constData();
    EXPECT_FALSE(after.contains(newPassword.toUtf8()));
    EXPECT_TRUE(broker.running()) << "a reload does not end it";
}

TEST(Subcommands, ClassBrokerIsInTheTable) {
    const auto commands = cli::subcommands();
    // The subcommand is found by its name alone.
    EXPECT_TRUE(std::any_of(commands.begin(), commands.end(),
                            [](const cli::Subcommand& c) { return c.name == "class-broker"; }));
}

}  // namespace
