#include <QApplication>

#include "EspeakSpeech.h"
#include "PulseOutput.h"
#include "TForm1.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);

    audio::PulseOutput sound;
    audio::EspeakSpeech speech;
    ui::TForm1 Form1(sound, speech);

    // The network window is created here, once and hidden, before the event loop starts:
    // Form1's practice-text handler reads its options.
    //   net::TForm2 Form2(Form1, ...);
    //   Form1.attachNetworkWindow(&Form2, &Form2);

    Form1.show();
    return app.exec();
}
