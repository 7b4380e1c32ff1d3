#pragma once

#include <QString>
#include <QStringList>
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
    /// Writes the files, an account for the instructor and one for each of learners, and starts
    /// mosquitto; throws net::classmode::BrokerError.
    explicit PrivateBroker(const QString& className = QStringLiteral("class1"),
                           int maxConnections = -1,
                           const QStringList& learners = {"anna", "bo", "cy", "mallory"});

    /// Stops mosquitto (it writes its database) and starts it again on the same port and files.
    void restart();
    void stop() { m_process.stop(); }

    /// An account for the instructor or a learner, with the right password.
    net::classmode::BrokerAccount instructor() const;
    net::classmode::BrokerAccount learner(const QString& learnerId) const;
    /// A learner's password: learnerSecret() and his id, so that a helper process given the
    /// secret can log in as any learner of the class.
    QString learnerPassword(const QString& learnerId) const;
    const QString& learnerSecret() const { return m_learnerSecret; }
    const QString& instructorPassword() const { return m_instructorPassword; }

    const net::classmode::BrokerPlan& plan() const { return m_plan; }
    /// Its mosquitto.conf, for a test that adds to it before restart().
    const QString& configPath() const { return m_config; }
    /// mosquitto's process id, -1 while stopped.
    pid_t pid() const { return m_process.pid(); }

private:
    QTemporaryDir m_dir;
    net::classmode::BrokerPlan m_plan;
    QString m_instructorPassword;
    QString m_learnerSecret;
    QString m_config;
    net::classmode::BrokerProcess m_process;
};

/// Runs the Qt event loop until done() holds or timeoutMs [ms] pass; returns done().
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 5000);

}  // namespace testsupport
