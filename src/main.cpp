#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Dravelkine    2.03"));
    window.setFixedSize(700, 502);
    window.show();
    return app.exec();
}
