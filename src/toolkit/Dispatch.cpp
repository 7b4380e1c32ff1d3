#include "Dispatch.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <exception>

#include "UserError.h"

namespace toolkit {

namespace {
ErrorReporter* g_reporter = nullptr;
}

void setErrorReporter(ErrorReporter* reporter) { g_reporter = reporter; }

void runGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        if (g_reporter) {
            g_reporter->report(message);
        } else {
            QMessageBox::critical(nullptr, applicationTitle(),
                                  QString::fromStdString(engine::errorBoxText(e.what())));
        }
    }
}

QString applicationTitle() {
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return name.left(1) + name.mid(1).toLower();
}

}  // namespace toolkit
