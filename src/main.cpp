#include <QApplication>
#include <QCoreApplication>
#include <cstring>

#include "EspeakSpeech.h"
#include "PulseOutput.h"
#include "Render.h"
#include "TForm1.h"
#include "TForm2.h"

int main(int argc, char* argv[]) {
    // "render" needs no display: it runs before any window system is touched.
    if (argc > 1 && std::strcmp(argv[1], "render") == 0) {
        QCoreApplication app(argc, argv);
        return cli::runRender(QCoreApplication::arguments().mid(2));
    }

    QApplication app(argc, argv);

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
