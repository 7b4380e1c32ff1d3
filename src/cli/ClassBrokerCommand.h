#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace cli {

/// What the arguments of "class-broker" ask for.
struct ClassBrokerRequest {
    enum class Kind { Run, Help, Refused };
    Kind kind = Kind::Refused;
    QString message;  ///< Refused: one line, without the program's name
    QString className;
    std::uint16_t port = 1883;
    QString directory;    ///< where the broker's files go
    QString bindAddress;  ///< empty: every interface
};

/// Reads the arguments after "class-broker"; the directory defaults to
/// ~/.local/share/dravelkine/classes/<class>. Any thread.
ClassBrokerRequest parseClassBrokerArguments(const QStringList& args);

/// The "class-broker" subcommand: writes a Mosquitto configuration for one class, starts
/// mosquitto on it, prints the address and the two passwords and stops the broker on Ctrl+C
/// (or SIGTERM). Returns 0 after a stop, 1 when the broker could not run, 2 on bad arguments.
/// Needs a QCoreApplication, no display; main thread only.
int runClassBroker(const QStringList& args);

/// The text of "dravelkine class-broker --help".
QString classBrokerHelp();

}  // namespace cli
