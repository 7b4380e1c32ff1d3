#include "support/PrivateBroker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <thread>

#include "support/Loopback.h"

namespace testsupport {

bool mosquittoInstalled() {
    return QFileInfo(QString::fromLatin1(net::classmode::kMosquittoProgram)).isExecutable() &&
           QFileInfo(QString::fromLatin1(net::classmode::kPasswdProgram)).isExecutable();
}

PrivateBroker::PrivateBroker(const QString& className, int maxConnections) {
    m_plan.className = className;
    m_plan.directory = m_dir.path() + QStringLiteral("/broker");
    m_plan.port = loopback::freePort();
    m_plan.bindAddress = QStringLiteral("127.0.0.1");
    m_plan.instructorPassword = QStringLiteral("teach-") + net::classmode::randomPassword();
    m_plan.learnerPassword = QStringLiteral("learn-") + net::classmode::randomPassword();
    m_plan.maxConnections = maxConnections;
    m_config = net::classmode::writeBrokerFiles(m_plan);
    m_process.start(m_config, m_plan.port, m_plan.directory + QStringLiteral("/mosquitto.log"));
}

void PrivateBroker::restart() {
    m_process.stop();
    m_process.start(m_config, m_plan.port, m_plan.directory + QStringLiteral("/mosquitto.log"));
}

net::classmode::BrokerAccount PrivateBroker::instructor() const {
    net::classmode::BrokerAccount account;
    account.port = m_plan.port;
    account.password = m_plan.instructorPassword;
    return account;
}

net::classmode::BrokerAccount PrivateBroker::learner() const {
    net::classmode::BrokerAccount account;
    account.port = m_plan.port;
    account.password = m_plan.learnerPassword;
    return account;
}

bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace testsupport
