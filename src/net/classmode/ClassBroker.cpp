/*
 * Sets up and runs a class's mosquitto broker in a private directory. writeBrokerFiles writes the
 * ACL and configuration, and BrokerAccounts keeps the password file, hashing new passwords through
 * mosquitto_passwd before saving. reloadBroker sends SIGHUP to a running broker so it rereads
 * them. BrokerProcess spawns the broker, waits until it accepts connections on loopback, then
 * records its pid file, which stop removes before ending the process. Failures throw BrokerError
 * with a message for the user.
 */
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
#include <QTemporaryFile>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "net/classmode/ClassClient.h"
#include "net/classmode/ClassMessage.h"

// The caller's environment, passed unchanged to the spawned broker.
extern char** environ;

namespace net::classmode {
namespace {

/// A class message's largest packet: the payload, a topic and the MQTT header.
constexpr std::size_t kMaxPacketBytes = kMaxPayloadBytes + 4096;

// The 0600 in open applies only when the file is created and is reduced by the umask, so fchmod
// also sets it on an existing file. A short write counts as a failure and throws.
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

// Empty lines are dropped before counting: with five lines and lines = 3, mid(2) keeps the last
// three. An unreadable file gives an empty string.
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

QString pidFileOf(const QString& directory) {
    return directory + QStringLiteral("/mosquitto.pid");
}

}  // namespace

QString defaultBrokerDirectory(const QString& className) {
    return QDir::homePath() + QStringLiteral("/.local/share/dravelkine/classes/") + className;
}

// A learner may not take the instructor's user name, which the ACL gives read and write access to
// the whole class.
bool isValidLearnerName(const QString& name) {
    return isValidName(name) && name != QLatin1String(kInstructorUser);
}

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
    // Without a bind address the listener line carries only the port.
    if (!plan.bindAddress.isEmpty()) {
        out << ' ' << plan.bindAddress;
    }
    // A listener's own setting: every listener added needs it too.
    out << "\n# A client's id is his user name: no one takes another's session.\n"
        << "use_username_as_clientid true\n";
    return text;
}

// %2 is dravelkine/<className>, and the instructor may read and write anything under it. mosquitto
// replaces %u with the connecting user's name, so learner "ann" may write only .../results/ann and
// .../presence/ann.
QString brokerAcl(const QString& className) {
    const QString root = QStringLiteral("dravelkine/") + className;
    return QStringLiteral(
               "user %1\ntopic readwrite %2/#\n\n"
               "# Every learner reads the text and writes only under his own user name.\n"
               "pattern read %2/text\n"
               "pattern write %2/results/%u\n"
               "pattern write %2/presence/%u\n")
        .arg(QLatin1String(kInstructorUser), root);
}

// sizeof alphabet counts the closing NUL, so bounded gets 57 and picks an index from 0 to 56,
// never the terminator.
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
    // The absolute path is checked because the configuration writes it unquoted into the
    // password_file, acl_file, persistence_location and log_dest lines.
    if (dir.contains(QLatin1Char(' ')) || dir.contains(QLatin1Char('\t')) ||
        dir.contains(QLatin1Char('\n'))) {
        throw BrokerError(
            QStringLiteral("The directory %1 has a blank in its name, which mosquitto "
                           "cannot read.")
                .arg(dir)
                .toStdString());
    }
    // 0700 leaves the passwords and ACL readable by this user only; chmod also tightens a
    // directory that already existed.
    if (!QDir().mkpath(dir) || ::chmod(QFile::encodeName(dir).constData(), 0700) != 0) {
        throw BrokerError(QStringLiteral("Cannot create the directory %1.").arg(dir).toStdString());
    }
    // The broker's user line names the effective user, or root when that user has no passwd entry.
    const passwd* user = ::getpwuid(::geteuid());
    const QString runAsUser =
        user != nullptr ? QString::fromLocal8Bit(user->pw_name) : QStringLiteral("root");
    writePrivateFile(dir + QStringLiteral("/acl"), brokerAcl(plan.className).toUtf8());
    const QString config = dir + QStringLiteral("/mosquitto.conf");
    writePrivateFile(config, brokerConfig(plan, runAsUser).toUtf8());
    return config;
}

// A missing password file means no accounts yet. Lines without a colon or with an empty name are
// skipped, and a repeated name keeps its last hash.
BrokerAccounts::BrokerAccounts(const QString& directory)
    : m_directory(QDir(directory).absolutePath()) {
    QFile file(m_directory + QStringLiteral("/passwords"));
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw BrokerError(QStringLiteral("Cannot read %1: %2.")
                              .arg(file.fileName(), file.errorString())
                              .toStdString());
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            m_hashes[QString::fromUtf8(line.left(colon))] = QString::fromUtf8(line.mid(colon + 1));
        }
    }
}

QStringList BrokerAccounts::learners() const {
    QStringList names;
    for (const auto& [user, hash] : m_hashes) {
        if (user != QLatin1String(kInstructorUser)) {
            names << user;
        }
    }
    return names;
}

void BrokerAccounts::setPassword(const QString& user, const QString& password) {
    // The name becomes a line of the password file and a topic level of the ACL.
    if (user != QLatin1String(kInstructorUser) && !isValidLearnerName(user)) {
        throw BrokerError(QStringLiteral("'%1' is not a learner's name.").arg(user).toStdString());
    }
    if (password.isEmpty() || password.contains(QLatin1Char('\n'))) {
        throw BrokerError("A password must be one line, not empty.");
    }
    // The emptied hash makes save refuse this user until mosquitto_passwd has hashed the new
    // password. A second call before save replaces the first password.
    m_hashes[user].clear();
    m_newPasswords[user] = password;
}

// True when the user had an account, including one only set by setPassword and not yet saved.
bool BrokerAccounts::remove(const QString& user) {
    m_newPasswords.erase(user);
    return m_hashes.erase(user) != 0;
}

void BrokerAccounts::save() {
    if (!QDir().mkpath(m_directory) ||
        ::chmod(QFile::encodeName(m_directory).constData(), 0700) != 0) {
        throw BrokerError(
            QStringLiteral("Cannot create the directory %1.").arg(m_directory).toStdString());
    }
    if (!m_newPasswords.empty()) {
        // mosquitto_passwd -U hashes a file in place, so the passwords go through a file of
        // the user's own and never through a command line.
        QTemporaryFile plain(m_directory + QStringLiteral("/passwords-XXXXXX"));
        if (!plain.open()) {
            throw BrokerError(QStringLiteral("Cannot write in %1.").arg(m_directory).toStdString());
        }
        for (const auto& [user, password] : m_newPasswords) {
            plain.write((user + QLatin1Char(':') + password + QLatin1Char('\n')).toUtf8());
        }
        // The file is only closed here; it is removed when plain leaves this block, after its
        // hashed lines have been read back.
        plain.close();
        QProcess hash;
        hash.start(QString::fromLatin1(kPasswdProgram), {QStringLiteral("-U"), plain.fileName()});
        // Waits at most 30 seconds. On any failure m_newPasswords is kept, so a later save sends
        // the same passwords again.
        if (!hash.waitForFinished(30000) || hash.exitStatus() != QProcess::NormalExit ||
            hash.exitCode() != 0) {
            throw BrokerError(
                QStringLiteral("%1 could not hash the passwords: %2")
                    .arg(QLatin1String(kPasswdProgram),
                         hash.error() == QProcess::FailedToStart
                             ? QStringLiteral("it is not installed (Debian package mosquitto).")
                             : QString::fromLocal8Bit(hash.readAllStandardError()).trimmed())
                    .toStdString());
        }
        QFile result(plain.fileName());
        if (!result.open(QIODevice::ReadOnly)) {
            throw BrokerError(
                QStringLiteral("Cannot read %1.").arg(plain.fileName()).toStdString());
        }
        for (const QByteArray& line : result.readAll().split('\n')) {
            const qsizetype colon = line.indexOf(':');
            const QString user = QString::fromUtf8(line.left(colon));
            // Only users whose passwords were sent take a hash from the output.
            if (colon > 0 && m_newPasswords.count(user) != 0) {
                m_hashes[user] = QString::fromUtf8(line.mid(colon + 1));
            }
        }
        m_newPasswords.clear();
    }
    QByteArray content;
    std::vector<std::pair<QString, QString>> lines(m_hashes.begin(), m_hashes.end());
    // The instructor first, then the learners by name: a file a person can read.
    std::stable_partition(lines.begin(), lines.end(), [](const auto& line) {
        return line.first == QLatin1String(kInstructorUser);
    });
    for (const auto& [user, hash] : lines) {
        // An empty hash, left by setPassword for a user missing from the hasher's output, stops
        // the save before any file is written.
        if (!hash.startsWith(QLatin1Char('$'))) {
            throw BrokerError(
                QStringLiteral("The password of %1 was not hashed.").arg(user).toStdString());
        }
        content += (user + QLatin1Char(':') + hash + QLatin1Char('\n')).toUtf8();
    }
    // Written beside and renamed, so that a broker reading it meanwhile finds the old or the
    // new file, never half of one.
    const QString path = m_directory + QStringLiteral("/passwords");
    writePrivateFile(path + QStringLiteral(".new"), content);
    if (::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
                 QFile::encodeName(path).constData()) != 0) {
        throw BrokerError(QStringLiteral("Cannot write %1.").arg(path).toStdString());
    }
}

// Returns the signalled pid, or -1 for a missing pid file, an invalid number, a non-matching
// process or a failed kill.
pid_t reloadBroker(const QString& directory) {
    const QString dir = QDir(directory).absolutePath();
    QFile file(pidFileOf(dir));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    bool ok = false;
    const pid_t pid = pid_t(file.readAll().trimmed().toInt(&ok));
    if (!ok || pid <= 0) {
        return -1;
    }
    // A stale file may name a process that is no longer this broker.
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
    // cmdline holds the arguments, each ended by a NUL, so only a process started as this program
    // with "-c" and this directory's mosquitto.conf matches.
    const QByteArray expected = QByteArray(kMosquittoProgram) + '\0' + "-c" + '\0' +
                                QFile::encodeName(dir + QStringLiteral("/mosquitto.conf")) + '\0';
    if (!commandLine.open(QIODevice::ReadOnly) || commandLine.readAll() != expected) {
        return -1;
    }
    // SIGHUP makes mosquitto reload its configuration, and with it the password and ACL files.
    return ::kill(pid, SIGHUP) == 0 ? pid : -1;
}

BrokerProcess::~BrokerProcess() {
    stop();
}

void BrokerProcess::start(const QString& configPath, std::uint16_t port, const QString& logPath,
                          int timeoutMs) {
    // Ends any broker this object started before, so one object tracks one process.
    stop();
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Process group 0 gives the broker a group of its own, so signals the terminal sends to the
    // foreground group, such as Ctrl-C, do not reach it.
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
    // Checks every 10 ms. The loop fails once the child has exited or timeoutMs has passed, and
    // the error then quotes the last three log lines.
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
    // Only now: a SIGHUP before mosquitto has its handlers would end it.
    m_pidFile = pidFileOf(QFileInfo(configPath).absolutePath());
    // The pid file sits beside the configuration, where reloadBroker looks when given that
    // directory.
    writePrivateFile(m_pidFile, QByteArray::number(m_pid) + '\n');
}

// Reaps the child without blocking. Once it has exited, m_pid becomes -1, so no later kill reaches
// a reused pid.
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
    // The pid file goes first, so reloadBroker no longer signals a broker that is shutting down.
    if (!m_pidFile.isEmpty()) {
        QFile::remove(m_pidFile);
        m_pidFile.clear();
    }
    if (m_pid <= 0) {
        return;
    }
    ::kill(m_pid, SIGTERM);
    // Up to 500 checks 10 ms apart, about five seconds for SIGTERM before SIGKILL. The blocking
    // waitpid then reaps the child.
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
