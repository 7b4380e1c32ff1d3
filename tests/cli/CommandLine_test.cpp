/*
 * Checks how the top-level parser sorts an argument list into one of three results: opening the
 * window, answering at once with a message and an exit status, or handing off to a named
 * subcommand. Each test builds its arguments through parse and inspects the returned Invocation's
 * kind, exitCode, toStandardError, message, subcommand and arguments.
 */
#include <gtest/gtest.h>
#include <QRegularExpression>

#include "cli/CommandLine.h"

namespace {

using Kind = cli::Invocation::Kind;

// Puts a program path in front as the first argument, the way a real argv arrives, so each test
// lists only what a user would type; with no subcommands given, any command name is unknown.
cli::Invocation parse(const QStringList& arguments,
                      const std::vector<cli::Subcommand>& subcommands = {}) {
    return cli::parseCommandLine(QStringList{"/usr/bin/dravelkine"} + arguments, subcommands);
}

// Qt's own options, including the ones that take a value such as -platform, are passed over rather
// than refused, so every case still opens the window.
TEST(CommandLine, WindowOpensWithoutArgumentsOrWithQtsOwnOptions) {
    const QStringList cases[] = {
        {},
        {"-platform", "offscreen"},
        {"--style", "Fusion", "-reverse"},
        {"-qwindowgeometry", "700x520+0+0", "-stylesheet", "a.qss"},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        EXPECT_EQ(parse(arguments).kind, Kind::Window);
    }
}

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutput) {
    for (const char* option : {"-h", "--help"}) {
        const cli::Invocation help = parse({QString(option)});
        EXPECT_EQ(help.kind, Kind::Answered);
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_FALSE(help.toStandardError);
        // The usage line has no "[command]" part when the subcommand list is empty.
        EXPECT_TRUE(help.message.startsWith("Usage: dravelkine [options]\n"));
        EXPECT_TRUE(help.message.contains("--version")) << help.message.toStdString();
        EXPECT_FALSE(help.message.contains("platform")) << "Qt's options stay out of the help";
        EXPECT_FALSE(help.message.contains("Commands:")) << "no commands yet";
    }
    for (const char* option : {"-v", "--version"}) {
        const cli::Invocation version = parse({QString(option)});
        EXPECT_EQ(version.kind, Kind::Answered);
        EXPECT_EQ(version.exitCode, 0);
        EXPECT_EQ(version.message, QStringLiteral("Dravelkine " DRAVELKINE_TEST_VERSION "\n"));
    }
    // Help wins over version whatever their order.
    EXPECT_EQ(parse({"--version", "--help"}).message.left(6), "Usage:") << "help goes first";
}

// Each mistake gives exactly its first line plus the hint line, nothing more.
TEST(CommandLine, MistakesExitWithStatus2AndAMessageOnStandardError) {
    const struct {
        QStringList arguments;
        const char* firstLine;
    } cases[] = {
        {{"--bogus"}, "dravelkine: Unknown option 'bogus'."},
        {{"-x"}, "dravelkine: Unknown option 'x'."},
        {{"-platform"}, "dravelkine: Missing value after '-platform'."},
        {{"render", "in.txt"}, "dravelkine: Unknown command 'render'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const cli::Invocation result = parse(c.arguments);
        EXPECT_EQ(result.kind, Kind::Answered);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.toStandardError);
        EXPECT_EQ(result.message,
                  QString(c.firstLine) + "\nTry 'dravelkine --help' for more information.\n");
    }
}

// The subcommand receives its own name and everything after it, so a --help after the name belongs
// to the command. Options before the name are still checked here, and a name off by one letter is
// refused.
TEST(CommandLine, ACommandGetsEverythingFromItsNameOn) {
    const std::vector<cli::Subcommand> commands = {{"render", "Writes the text as sound.", {}},
                                                   {"count", "Counts.", {}}};
    const cli::Invocation render = parse({"render", "-o", "out.wav", "--help", "in.txt"}, commands);
    EXPECT_EQ(render.kind, Kind::Subcommand);
    EXPECT_EQ(render.subcommand, "render");
    EXPECT_EQ(render.arguments, QStringList({"render", "-o", "out.wav", "--help", "in.txt"}));

    EXPECT_EQ(parse({}, commands).kind, Kind::Window);
    EXPECT_EQ(parse({"--bogus", "render"}, commands).exitCode, 2) << "options before it are ours";
    EXPECT_EQ(parse({"rendr"}, commands).exitCode, 2);

    const QString help = parse({"--help"}, commands).message;
    EXPECT_TRUE(help.startsWith("Usage: dravelkine [options] [command]\n"));
    // Each command is listed on its own line, indented two spaces, its name padded with spaces and
    // followed by its description.
    EXPECT_TRUE(help.contains(QRegularExpression("\n  render +Writes the text as sound\\.\n")))
        << help.toStdString();
}

}  // namespace
