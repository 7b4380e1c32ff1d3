#include <QApplication>
#include <cstdio>

#include "CommandLine.h"
#include "EspeakSpeech.h"
#include "ProgramIcon.h"
#include "PulseOutput.h"
#include "TForm1.h"
#include "TForm2.h"

int main(int argc, char* argv[]) {
    // Answered before QApplication exists, so that --help works without a display.
    const ui::Invocation invocation = ui::parseCommandLine(ui::argumentList(argc, argv));
    if (invocation.kind == ui::Invocation::Kind::Answered) {
        std::fputs(invocation.message.toLocal8Bit().constData(),
                   invocation.toStandardError ? stderr : stdout);
        return invocation.exitCode;
    }

    QApplication app(argc, argv);
    // Lets Wayland desktops match the windows to the launcher and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.dravelkine.Dravelkine"));
    QApplication::setWindowIcon(ui::programIcon());

    audio::PulseOutput sound;
    audio::EspeakSpeech speech;
    ui::TForm1 Form1(sound, speech);

    // Created once, hidden, before the event loop: Form1's practice-text handler reads its
    // options. Declared after Form1 so that it goes first at exit, releasing any receiver
    // thread that waits for the practice text.
    net::TForm2 Form2(Form1, &Form1);
    Form1.attachNetworkWindow(&Form2, &Form2);

    Form1.show();
    return app.exec();
}
