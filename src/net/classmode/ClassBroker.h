#pragma once

#include <sys/types.h>
#include <QString>
#include <cstdint>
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
    QString bindAddress;         ///< empty: every interface
    QString instructorPassword;  ///< for kInstructorUser
    QString learnerPassword;     ///< for kLearnerUser, different from the instructor's
    int maxConnections = -1;     ///< -1: no limit but the system's
};

/// The path of mosquitto, and of mosquitto_passwd, as Debian installs them.
inline constexpr char kMosquittoProgram[] = "/usr/sbin/mosquitto";
inline constexpr char kPasswdProgram[] = "/usr/bin/mosquitto_passwd";

/// Mosquitto's configuration for plan: no anonymous clients, a password file, the ACL, the
/// database kept in the directory, messages up to a class message's size. runAsUser: the user
/// mosquitto keeps when started as root. Pure.
QString brokerConfig(const BrokerPlan& plan, const QString& runAsUser);

/// The ACL: the instructor reads and writes everything of the class; a learner reads the
/// text and writes only his own results and presence (topics named by his client id). Pure.
QString brokerAcl(const QString& className);

/// A password of 16 letters and digits from the system's random source. Any thread.
QString randomPassword();

/// Creates the directory (private to the user) and writes the configuration, the ACL and
/// the password file, hashed in place by mosquitto_passwd -U so that no password appears on
/// a command line. Returns the configuration's path; throws BrokerError. Any thread.
QString writeBrokerFiles(const BrokerPlan& plan);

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
    void start(const QString& configPath, std::uint16_t port, const QString& logPath,
               int timeoutMs = 5000);
    /// SIGTERM, so that it writes its database, and waits for it to end. Safe to repeat.
    void stop();
    /// Whether it still runs (reaps it when it has ended).
    bool running();
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

}  // namespace net::classmode
