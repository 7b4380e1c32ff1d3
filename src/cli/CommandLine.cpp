/*
 * Reads the program's arguments before any application object exists and turns them into an
 * Invocation. The result is one of three things: an answer to print (help, version, or a usage
 * error with exit status 2), a subcommand with its arguments, or the default of opening the
 * window. parseCommandLine registers help and version, plus Qt's window-system options as hidden
 * options, so those options are accepted without being named in the help. It then matches the
 * first positional argument against the given subcommands. The help text is the parser's own text
 * with its first line replaced and a table of commands appended.
 */
#include "cli/CommandLine.h"

#include <QCommandLineParser>
#include <algorithm>

namespace cli {
namespace {

// The name shown in usage errors and on the help's first line, whatever argv[0] holds.
const QString program = QStringLiteral("dravelkine");

/// Options of QGuiApplication and QApplication that take a value, and those that do not.
const char* const windowSystemValueOptions[] = {
    "platform",    "platformpluginpath", "platformtheme",
    "plugin",      "qmljsdebugger",      "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",
    "display",     "geometry",           "style",
    "stylesheet",  "fontengine"};
// These are registered without a value name, so a word that follows one of them is read as a
// positional argument rather than as its value.
const char* const windowSystemFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb",
                                               "sync"};

// An exit code of zero sends the message to standard output; any other code sends it to standard
// error.
Invocation answered(const QString& message, int exitCode) {
    Invocation result;
    result.kind = Invocation::Kind::Answered;
    result.message = message;
    result.toStandardError = exitCode != 0;
    result.exitCode = exitCode;
    return result;
}

// For what = "Unknown command 'x'." this gives "dravelkine: Unknown command 'x'." plus the line
// pointing to --help, with exit status 2.
Invocation usageError(const QString& what) {
    return answered(
        QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(program, what), 2);
}

QString helpText(const QCommandLineParser& parser, const std::vector<Subcommand>& subcommands) {
    // The parser names the program after argv[0] or an application object; the manual's
    // name reads better than a build path.
    QString text = parser.helpText();
    // Replaces everything before the first line break, which is the parser's "Usage:" line. "
    // [command]" is added only when there are commands to choose from.
    text.replace(0, text.indexOf(QLatin1Char('\n')),
                 QStringLiteral("Usage: %1 [options]%2")
                     .arg(program, subcommands.empty() ? QString() : QStringLiteral(" [command]")));
    if (!subcommands.empty()) {
        text += QStringLiteral("\nCommands:\n");
        // A negative field width in arg() left-aligns, so every name is padded to the longest one.
        // With "render" and "class-broker", "render" gets six trailing spaces and both summaries
        // start in the same column.
        qsizetype width = 0;
        for (const Subcommand& command : subcommands) {
            width = std::max(width, command.name.size());
        }
        for (const Subcommand& command : subcommands) {
            text +=
                QStringLiteral("  %1  %2\n").arg(command.name, -int(width)).arg(command.summary);
        }
    }
    text += subcommands.empty()
                ? QStringLiteral("\nWith no options, the practice window opens.\n")
                : QStringLiteral("\nWithout a command, the practice window opens.\n");
    return text;
}

}  // namespace

// Parsing stops at the first positional argument, so options meant for a subcommand reach it
// untouched instead of being rejected here as unknown.
Invocation parseCommandLine(const QStringList& arguments,
                            const std::vector<Subcommand>& subcommands) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Dravelkine: a trainer for receiving Morse code."));
    // Qt's own options are written with one dash ("-platform offscreen").
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Whatever follows a command is the command's to read.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    // The value name "value" makes "-platform offscreen" take the next word as the option's value.
    // HiddenFromHelp keeps these options out of the generated help.
    for (const char* name : windowSystemValueOptions) {
        QCommandLineOption option(QLatin1String(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : windowSystemFlagOptions) {
        QCommandLineOption option{QString::fromLatin1(name)};
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    // parse() only reports problems and never exits, so an unknown option becomes a usage error
    // with status 2 instead of ending the process inside Qt.
    if (!parser.parse(arguments)) return usageError(parser.errorText());
    // Help is checked before version, so giving both prints only the help.
    if (parser.isSet(help)) return answered(helpText(parser, subcommands), 0);
    if (parser.isSet(version)) return answered(versionText(), 0);

    const QStringList positional = parser.positionalArguments();
    // With no positional argument, the default Invocation is returned, whose kind is Window.
    if (positional.isEmpty()) return {};
    // The first positional word must equal a command's name exactly, case included.
    const auto command =
        std::find_if(subcommands.begin(), subcommands.end(),
                     [&](const Subcommand& known) { return known.name == positional.first(); });
    if (command == subcommands.end()) {
        return usageError(QStringLiteral("Unknown command '%1'.").arg(positional.first()));
    }
    Invocation result;
    result.kind = Invocation::Kind::Subcommand;
    result.subcommand = command->name;
    // The arguments keep the command's own name as their first entry.
    result.arguments = positional;
    return result;
}

QString versionText() {
    // DRAVELKINE_VERSION must expand to a string literal, as QStringLiteral requires.
    return QStringLiteral("Dravelkine %1\n").arg(QStringLiteral(DRAVELKINE_VERSION));
}

QStringList argumentList(int argc, const char* const* argv) {
    QStringList result;
    // Each argument is decoded with the locale's 8-bit encoding.
    for (int i = 0; i < argc; ++i) result << QString::fromLocal8Bit(argv[i]);
    return result;
}

}  // namespace cli
