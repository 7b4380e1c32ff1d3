#pragma once

#include <sys/types.h>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <stdexcept>

namespace net::classmode {

/// A broker that could not be set up or started; what() is one line for the user.
class BrokerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A private Mosquitto broker for one class.
struct BrokerPlan {
    QString className;  ///< valid (isValidName)
    QString directory;  ///< its configuration, passwords, ACL, database and log
    std::uint16_t port = 1883;
    QString bindAddress;      ///< empty: every interface
    int maxConnections = -1;  ///< -1: no limit but the system's
};

/// Where "dravelkine class-broker" keeps className's broker unless told otherwise:
/// ~/.local/share/dravelkine/classes/<class>.
QString defaultBrokerDirectory(const QString& className);

/// Whether name can be a learner's user name: a valid learner id (isValidName) that is not the
/// instructor's user name.
bool isValidLearnerName(const QString& name);

/// The path of mosquitto, and of mosquitto_passwd, as Debian installs them.
inline constexpr char kMosquittoProgram[] = "/usr/sbin/mosquitto";
inline constexpr char kPasswdProgram[] = "/usr/bin/mosquitto_passwd";

/// Mosquitto's configuration for plan: no anonymous clients, a password file, the ACL, the
/// user name as every client's id, the database kept in the directory, messages up to a class
/// message's size. runAsUser: the user mosquitto keeps when started as root. Pure.
QString brokerConfig(const BrokerPlan& plan, const QString& runAsUser);

/// The ACL: the instructor reads and writes everything of the class; a learner reads the
/// text and writes only the results and presence named by his user name. Pure.
QString brokerAcl(const QString& className);

/// A password of 16 letters and digits from the system's random source. Any thread.
QString randomPassword();

/// Creates the directory (private to the user) and writes the configuration and the ACL; the
/// password file is BrokerAccounts'. Returns the configuration's path; throws BrokerError.
/// Any thread.
QString writeBrokerFiles(const BrokerPlan& plan);

/// The accounts of a class's broker: its password file (DIR/passwords), one line per user, each
/// password hashed by mosquitto_passwd -U (PBKDF2-SHA512), so that no password is stored or
/// goes on a command line. Any thread; one at a time per directory.
class BrokerAccounts {
public:
    /// Reads directory's password file, if there is one; throws BrokerError when unreadable.
    explicit BrokerAccounts(const QString& directory);

    bool has(const QString& user) const { return m_hashes.count(user) != 0; }
    /// The learners' user names (every user but the instructor), sorted.
    QStringList learners() const;

    /// Gives user (the instructor or a valid learner name) a password, adding him or replacing
    /// his old one; kept in memory until save().
    void setPassword(const QString& user, const QString& password);
    /// Takes user out; returns whether he was there.
    bool remove(const QString& user);
    /// Hashes the new passwords and replaces the password file with the accounts as they are
    /// now, private to the user. Throws BrokerError.
    void save();

private:
    QString m_directory;
    std::map<QString, QString> m_hashes;        ///< user -> his line's hash
    std::map<QString, QString> m_newPasswords;  ///< user -> his password, until save()
};

/// Has the broker running on directory (started by BrokerProcess) read its password file and
/// ACL again: mosquitto then refuses the users taken out and drops their connections. Returns
/// the broker's pid, or -1 when none runs there.
pid_t reloadBroker(const QString& directory);

/// mosquitto running on a configuration, in a process group of its own (a Ctrl+C in the
/// terminal reaches only the program that started it). Stopped by its pid.
class BrokerProcess {
public:
    BrokerProcess() = default;
    /// Stops it.
    ~BrokerProcess();
    BrokerProcess(const BrokerProcess&) = delete;
    BrokerProcess& operator=(const BrokerProcess&) = delete;

    /// Starts mosquitto -c configPath and waits up to timeoutMs [ms] until port takes
    /// connections on 127.0.0.1; throws BrokerError with the end of logPath when it does not.
    /// Leaves its pid beside configPath (mosquitto.pid) for reloadBroker.
    void start(const QString& configPath, std::uint16_t port, const QString& logPath,
               int timeoutMs = 5000);
    /// SIGTERM, so that it writes its database, and waits for it to end. Safe to repeat.
    void stop();
    /// Whether it still runs (reaps it when it has ended).
    bool running();
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    QString m_pidFile;
};

}  // namespace net::classmode
