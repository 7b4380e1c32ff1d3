#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <algorithm>
#include <cstdio>

#include "audio/output/EspeakSpeech.h"
#include "audio/output/PcSpeakerOutput.h"
#include "audio/output/PulseOutput.h"
#include "cli/CommandLine.h"
#include "cli/Subcommands.h"
#include "ui/main/ProgramIcon.h"
#include "ui/main/TForm1.h"
#include "ui/network/TForm2.h"

int main(int argc, char* argv[]) {
    // Answered before QApplication exists, so that --help and the commands need no display.
    const std::vector<cli::Subcommand> commands = cli::subcommands();
    const cli::Invocation invocation =
        cli::parseCommandLine(cli::argumentList(argc, argv), commands);
    if (invocation.kind == cli::Invocation::Kind::Answered) {
        std::fputs(invocation.message.toLocal8Bit().constData(),
                   invocation.toStandardError ? stderr : stdout);
        return invocation.exitCode;
    }
    if (invocation.kind == cli::Invocation::Kind::Subcommand) {
        QCoreApplication app(argc, argv);
        const auto command = std::find_if(
            commands.begin(), commands.end(),
            [&](const cli::Subcommand& known) { return known.name == invocation.subcommand; });
        return command->run(invocation.arguments.mid(1));
    }

    QApplication app(argc, argv);
    // Lets Wayland desktops match the windows to the launcher and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.dravelkine.Dravelkine"));
    QApplication::setWindowIcon(ui::programIcon());

    audio::PulseOutput pulse;
    // Beeps go to the PC speaker where the user may write it, everything else to the server.
    const auto sound = audio::PcSpeakerOutput::withFoundSpeaker(pulse);
    // The process's one eSpeak: spoken aloud by the playback, into a buffer by "Save as audio".
    audio::EspeakSpeech speech;
    ui::TForm1 Form1(*sound, speech);
    Form1.setSpeechSamples(&speech);

    // Created once, hidden, before the event loop: Form1's practice-text handler reads its
    // options. Declared after Form1 so that it goes first at exit, releasing any receiver
    // thread that waits for the practice text.
    ui::TForm2 Form2(Form1, Form1, &Form1);
    Form1.attachNetworkWindow(&Form2, &Form2);

    Form1.show();
    const int status = app.exec();
    // Held checks stay in their spool and are saved at the next start: the learner is told
    // where they are rather than left to believe they were saved.
    const QString held = Form1.quitWarning();
    if (!held.isEmpty()) QMessageBox::warning(nullptr, QStringLiteral("Dravelkine"), held);
    return status;
}
