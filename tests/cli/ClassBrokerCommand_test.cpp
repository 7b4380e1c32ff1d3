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
#include "support/Loopback.h"

namespace {

using BrokerKind = cli::ClassBrokerRequest::Kind;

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
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const cli::ClassBrokerRequest request = cli::parseClassBrokerArguments(c.args);
        EXPECT_EQ(request.kind, BrokerKind::Refused);
        EXPECT_TRUE(request.message.contains(c.reason)) << request.message.toStdString();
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

TEST(ClassBrokerCommand, RunsMosquittoWithHashedPasswords_AndStopsItOnCtrlC) {
    if (!QFileInfo("/usr/sbin/mosquitto").isExecutable()) {
        GTEST_SKIP() << "mosquitto is not installed (/usr/sbin/mosquitto)";
    }
    QTemporaryDir dir;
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
                                            "--bind", "127.0.0.1", "--dir", dir.path() + "/b"});
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    interrupt.join();
    EXPECT_EQ(status, 0) << out.toStdString();
    const QRegularExpression shown(
        R"(instructor: user "instructor", password (\S+)\n  learners:   user "learner", password (\S+)\n)");
    const QRegularExpressionMatch passwords = shown.match(out);
    ASSERT_TRUE(passwords.hasMatch()) << out.toStdString();
    EXPECT_NE(passwords.captured(1), passwords.captured(2));
    EXPECT_TRUE(out.endsWith("Broker stopped.\n")) << out.toStdString();
    EXPECT_FALSE(acceptsConnections(port));

    QFile file(dir.path() + "/b/passwords");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_TRUE(stored.startsWith("instructor:$7$")) << stored.constData();
    EXPECT_FALSE(stored.contains(passwords.captured(1).toUtf8()));
    EXPECT_FALSE(stored.contains(passwords.captured(2).toUtf8()));
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST(Subcommands, ClassBrokerIsInTheTable) {
    const auto commands = cli::subcommands();
    EXPECT_TRUE(std::any_of(commands.begin(), commands.end(),
                            [](const cli::Subcommand& c) { return c.name == "class-broker"; }));
}

}  // namespace
