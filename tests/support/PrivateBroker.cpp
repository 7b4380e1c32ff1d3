/*
 * Runs a mosquitto broker for tests in a temporary directory on a free loopback port. It has a
 * password account for the instructor and for each listed learner. Each learner's password is
 * built from one random secret and the learner's id, so learner() and learnerPassword() can
 * rebuild any learner's credentials without storing them. restart() stops the process and starts
 * it again with the same config, port and log file.
 */
#include "support/PrivateBroker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <thread>

#include "net/classmode/ClassClient.h"
#include "support/Loopback.h"

namespace testsupport {

// False unless both programs named by net::classmode are executable.
bool mosquittoInstalled() {
    return QFileInfo(QString::fromLatin1(net::classmode::kMosquittoProgram)).isExecutable() &&
           QFileInfo(QString::fromLatin1(net::classmode::kPasswdProgram)).isExecutable();
}

PrivateBroker::PrivateBroker(const QString& className, int maxConnections,
                             const QStringList& learners) {
    m_plan.className = className;
    m_plan.directory = m_dir.path() + QStringLiteral("/broker");
    // The port was free when it was chosen, but nothing holds it until mosquitto binds it.
    m_plan.port = loopback::freePort();
    m_plan.bindAddress = QStringLiteral("127.0.0.1");
    m_plan.maxConnections = maxConnections;
    m_instructorPassword = QStringLiteral("teach-") + net::classmode::randomPassword();
    m_learnerSecret = QStringLiteral("learn-") + net::classmode::randomPassword();
    // The config is written first, and the accounts are saved into the plan's directory before the
    // process is started.
    m_config = net::classmode::writeBrokerFiles(m_plan);
    net::classmode::BrokerAccounts accounts(m_plan.directory);
    accounts.setPassword(QLatin1String(net::classmode::kInstructorUser), m_instructorPassword);
    // A learner not listed here gets no account, even though learner() still builds credentials
    // for that learner.
    for (const QString& learnerId : learners) {
        accounts.setPassword(learnerId, learnerPassword(learnerId));
    }
    accounts.save();
    m_process.start(m_config, m_plan.port, m_plan.directory + QStringLiteral("/mosquitto.log"));
}

// The stored config path is reused, so lines a test has added to that file take effect here.
void PrivateBroker::restart() {
    m_process.stop();
    m_process.start(m_config, m_plan.port, m_plan.directory + QStringLiteral("/mosquitto.log"));
}

net::classmode::BrokerAccount PrivateBroker::instructor() const {
    net::classmode::BrokerAccount account;
    account.port = m_plan.port;
    account.password = m_instructorPassword;
    return account;
}

net::classmode::BrokerAccount PrivateBroker::learner(const QString& learnerId) const {
    net::classmode::BrokerAccount account;
    account.port = m_plan.port;
    account.username = learnerId;
    account.password = learnerPassword(learnerId);
    return account;
}

QString PrivateBroker::learnerPassword(const QString& learnerId) const {
    return m_learnerSecret + QLatin1Char('-') + learnerId;
}

// Runs events in 10 ms slices with 1 ms sleeps.
bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // On timeout, done() is checked once more, so a condition met during the last slice still
        // returns true.
        if (clock.elapsed() > timeoutMs) {
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace testsupport
