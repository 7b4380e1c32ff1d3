#pragma once

#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>

#include "net/classmode/ClassBroker.h"
#include "net/classmode/MqttLink.h"

namespace testsupport {

/// Whether mosquitto is installed where the class broker looks for it.
bool mosquittoInstalled();

/// A class broker of its own on a free port of 127.0.0.1, its files in a temporary folder,
/// started and stopped by pid.
class PrivateBroker {
public:
    /// Writes the files and starts mosquitto; throws net::classmode::BrokerError.
    explicit PrivateBroker(const QString& className = QStringLiteral("class1"),
                           int maxConnections = -1);

    /// Stops mosquitto (it writes its database) and starts it again on the same port and files.
    void restart();
    void stop() { m_process.stop(); }

    /// An account for the instructor or a learner, with the right password.
    net::classmode::BrokerAccount instructor() const;
    net::classmode::BrokerAccount learner() const;

    const net::classmode::BrokerPlan& plan() const { return m_plan; }
    /// Its mosquitto.conf, for a test that adds to it before restart().
    const QString& configPath() const { return m_config; }
    /// mosquitto's process id, -1 while stopped.
    pid_t pid() const { return m_process.pid(); }

private:
    QTemporaryDir m_dir;
    net::classmode::BrokerPlan m_plan;
    QString m_config;
    net::classmode::BrokerProcess m_process;
};

/// Runs the Qt event loop until done() holds or timeoutMs [ms] pass; returns done().
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 5000);

}  // namespace testsupport
