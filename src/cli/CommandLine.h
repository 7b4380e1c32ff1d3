#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace cli {

/// A command the program runs in place of the windows: `dravelkine NAME [its arguments]`.
struct Subcommand {
    QString name;     ///< first argument that selects it, e.g. "render"
    QString summary;  ///< one line for --help
    /// Runs it with the arguments after its name and returns the exit status; needs a
    /// QCoreApplication, no display. Main thread only.
    std::function<int(const QStringList& arguments)> run;
};

/// What the command line asks the program to do.
struct Invocation {
    enum class Kind {
        Window,      ///< no command: start the windows
        Subcommand,  ///< run `subcommand` with `arguments`
        Answered,    ///< print `message` and exit with `exitCode`; nothing else runs
    };
    Kind kind = Kind::Window;
    QString subcommand;            ///< Subcommand: its name
    QStringList arguments;         ///< Subcommand: its name and everything after it
    QString message;               ///< Answered: text for the terminal, ending in a line break
    bool toStandardError = false;  ///< Answered: message is an error for standard error
    int exitCode = 0;              ///< Answered: the process's exit status
};

/// Reads arguments (arguments[0] is the program) before any application object exists, so
/// --help, --version and mistakes are answered without a display. The window-system options
/// that QApplication takes (-platform, -style, ...) are accepted and left for it to read.
/// subcommands: the commands known besides the window. Any thread.
Invocation parseCommandLine(const QStringList& arguments,
                            const std::vector<Subcommand>& subcommands = {});

/// "Dravelkine <version>" and a line break, as --version prints it. Any thread.
QString versionText();

/// The arguments of main() as QApplication would decode them.
QStringList argumentList(int argc, const char* const* argv);

}  // namespace cli
