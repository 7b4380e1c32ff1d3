#include "net/classmode/ClassBroker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>
#include <chrono>
#include <cstring>
#include <thread>

#include "net/classmode/ClassClient.h"
#include "net/classmode/ClassMessage.h"

extern char** environ;

namespace net::classmode {
namespace {

/// A class message's largest packet: the payload, a topic and the MQTT header.
constexpr std::size_t kMaxPacketBytes = kMaxPayloadBytes + 4096;

void writePrivateFile(const QString& path, const QByteArray& content) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::fchmod(fd, 0600) != 0 ||
        ::write(fd, content.constData(), size_t(content.size())) != content.size()) {
        if (fd >= 0) {
            ::close(fd);
        }
        throw BrokerError(QStringLiteral("Cannot write %1.").arg(path).toStdString());
    }
    ::close(fd);
}

QString lastLines(const QString& path, int lines) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList all =
        QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(QLatin1Char('\n'));
}

bool acceptsConnections(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

QString brokerConfig(const BrokerPlan& plan, const QString& runAsUser) {
    const QString dir = QDir(plan.directory).absolutePath();
    QString text;
    QTextStream out(&text);
    out << "# Mosquitto for the class \"" << plan.className
        << "\", written by dravelkine class-broker.\n"
        << "per_listener_settings false\n"
        << "allow_anonymous false\n"
        << "password_file " << dir << "/passwords\n"
        << "acl_file " << dir << "/acl\n"
        << "# Sessions and queued messages survive a restart of the broker.\n"
        << "persistence true\n"
        << "persistence_location " << dir << "/\n"
        << "autosave_interval 10\n"
        << "persistent_client_expiration 14d\n"
        << "max_queued_messages 1000\n"
        << "max_packet_size " << kMaxPacketBytes << "\n"
        << "max_connections " << plan.maxConnections << "\n"
        << "log_dest file " << dir << "/mosquitto.log\n"
        << "log_type error\nlog_type warning\nlog_type notice\n"
        << "user " << runAsUser << "\n"
        << "listener " << plan.port;
    if (!plan.bindAddress.isEmpty()) {
        out << ' ' << plan.bindAddress;
    }
    out << "\n";
    return text;
}

QString brokerAcl(const QString& className) {
    const QString root = QStringLiteral("dravelkine/") + className;
    return QStringLiteral(
               "user %1\ntopic readwrite %3/#\n\n"
               "user %2\ntopic read %3/text\n\n"
               "# Each client writes only under its own client id.\n"
               "pattern write %3/results/%c\n"
               "pattern write %3/presence/%c\n")
        .arg(QLatin1String(kInstructorUser), QLatin1String(kLearnerUser), root);
}

QString randomPassword() {
    static const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString password;
    for (int i = 0; i < 16; ++i) {
        password +=
            QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    }
    return password;
}

QString writeBrokerFiles(const BrokerPlan& plan) {
    const QString dir = QDir(plan.directory).absolutePath();
    if (dir.contains(QLatin1Char(' ')) || dir.contains(QLatin1Char('\t')) ||
        dir.contains(QLatin1Char('\n'))) {
        throw BrokerError(
            QStringLiteral("The directory %1 has a blank in its name, which mosquitto "
                           "cannot read.")
                .arg(dir)
                .toStdString());
    }
    if (!QDir().mkpath(dir) || ::chmod(QFile::encodeName(dir).constData(), 0700) != 0) {
        throw BrokerError(QStringLiteral("Cannot create the directory %1.").arg(dir).toStdString());
    }
    if (plan.instructorPassword == plan.learnerPassword) {
        throw BrokerError("The instructor's password must differ from the learners'.");
    }
    const passwd* user = ::getpwuid(::geteuid());
    const QString runAsUser =
        user != nullptr ? QString::fromLocal8Bit(user->pw_name) : QStringLiteral("root");

    const QString passwords = dir + QStringLiteral("/passwords");
    writePrivateFile(passwords, QStringLiteral("%1:%2\n%3:%4\n")
                                    .arg(QLatin1String(kInstructorUser), plan.instructorPassword,
                                         QLatin1String(kLearnerUser), plan.learnerPassword)
                                    .toUtf8());
    QProcess hash;
    hash.start(QString::fromLatin1(kPasswdProgram), {QStringLiteral("-U"), passwords});
    if (!hash.waitForFinished(30000) || hash.exitStatus() != QProcess::NormalExit ||
        hash.exitCode() != 0) {
        QFile::remove(passwords);
        throw BrokerError(
            QStringLiteral("%1 could not hash the passwords: %2")
                .arg(QLatin1String(kPasswdProgram),
                     hash.error() == QProcess::FailedToStart
                         ? QStringLiteral("it is not installed (Debian package mosquitto).")
                         : QString::fromLocal8Bit(hash.readAllStandardError()).trimmed())
                .toStdString());
    }
    writePrivateFile(dir + QStringLiteral("/acl"), brokerAcl(plan.className).toUtf8());
    const QString config = dir + QStringLiteral("/mosquitto.conf");
    writePrivateFile(config, brokerConfig(plan, runAsUser).toUtf8());
    return config;
}

BrokerProcess::~BrokerProcess() {
    stop();
}

void BrokerProcess::start(const QString& configPath, std::uint16_t port, const QString& logPath,
                          int timeoutMs) {
    stop();
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const QByteArray config = QFile::encodeName(configPath);
    char program[] = "/usr/sbin/mosquitto";
    char option[] = "-c";
    char* argv[] = {program, option, const_cast<char*>(config.constData()), nullptr};
    const int spawned =
        ::posix_spawn(&m_pid, kMosquittoProgram, nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        m_pid = -1;
        throw BrokerError(QStringLiteral("Cannot start %1: %2.")
                              .arg(QLatin1String(kMosquittoProgram),
                                   QString::fromLocal8Bit(std::strerror(spawned)))
                              .toStdString());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!acceptsConnections(port)) {
        if (!running() || std::chrono::steady_clock::now() > deadline) {
            stop();
            throw BrokerError(QStringLiteral("mosquitto did not start on port %1. %2")
                                  .arg(port)
                                  .arg(lastLines(logPath, 3))
                                  .toStdString());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool BrokerProcess::running() {
    if (m_pid <= 0) {
        return false;
    }
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
    }
    return true;
}

void BrokerProcess::stop() {
    if (m_pid <= 0) {
        return;
    }
    ::kill(m_pid, SIGTERM);
    for (int i = 0; i < 500 && running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
}

}  // namespace net::classmode
