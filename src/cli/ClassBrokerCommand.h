#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace cli {

/// What the arguments of "class-broker" ask for.
struct ClassBrokerRequest {
    /// Run: set up and run the broker; Manage: change the class's accounts and tell the broker
    /// that runs (if one does).
    enum class Kind { Run, Manage, Help, Refused };
    Kind kind = Kind::Refused;
    QString message;  ///< Refused: one line, without the program's name
    QString className;
    std::uint16_t port = 1883;
    QString directory;        ///< where the broker's files go
    QString bindAddress;      ///< empty: every interface
    QString learnersFile;     ///< learners to add, one name a line; empty: none
    QStringList addLearners;  ///< valid learner names (net::classmode::isValidLearnerName)
    QStringList removeLearners;
    QStringList newPasswords;  ///< learners, or the instructor, who get a new password
};

/// Reads the arguments after "class-broker"; the directory defaults to
/// ~/.local/share/dravelkine/classes/<class>. Any thread.
ClassBrokerRequest parseClassBrokerArguments(const QStringList& args);

/// The learners' names in a file's text, one a line (blank lines and lines starting with '#'
/// left out). Returns false with problem naming the first line that is not a valid learner
/// name or repeats one. Pure.
bool readLearnerNames(const QString& text, QStringList* names, QString* problem);

/// The "class-broker" subcommand. Run: writes a Mosquitto configuration for one class with an
/// account for the instructor and one for each learner, starts mosquitto on it, prints the
/// address and each new password (once; only their hashes are kept) and stops the broker on
/// Ctrl+C (or SIGTERM); returns 0 after a stop, 1 when the broker could not run. Manage: adds
/// and removes learners and gives new passwords, prints the new passwords and has the running
/// broker read its accounts again; returns 0, or 1 when nothing was changed. 2 on bad
/// arguments. Needs a QCoreApplication, no display; main thread only.
int runClassBroker(const QStringList& args);

/// The text of "dravelkine class-broker --help".
QString classBrokerHelp();

}  // namespace cli
