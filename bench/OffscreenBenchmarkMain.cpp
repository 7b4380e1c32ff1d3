#include <benchmark/benchmark.h>

#include <QApplication>

// One QApplication for the whole benchmark program, on Qt's offscreen platform unless the
// caller chose another one: the windows need not be seen to be measured.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
