/*
 * Runs the program's event handlers so that a thrown failure ends only that handler and is shown
 * in an error box, and holds back actions until no handler runs. runGuarded counts nested handlers
 * in a shared depth. afterHandlers stores actions while that depth is above zero, and the
 * outermost runGuarded posts them to the event loop when it returns. The reporter can be replaced;
 * null restores the box.
 */
#include "toolkit/Dispatch.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <exception>
#include <vector>

#include "engine/UserError.h"

namespace toolkit {
namespace {

class ErrorBox final : public ErrorReporter {
public:
    void report(const QString& message) override {
        const auto text = QString::fromStdString(engine::errorBoxText(message.toStdString()));
        // No parent: like the platform's own error box it is centred on the screen and blocks
        // every window of the application.
        QMessageBox box(QMessageBox::Critical, applicationTitle(), text, QMessageBox::Ok);
        box.exec();
    }
};

ErrorBox g_errorBox;
// The default reporter lives as long as the program, so setErrorReporter(nullptr) can always
// return to it.
ErrorReporter* g_errorReporter = &g_errorBox;
// Nesting count: a modal box opened inside a handler runs further handlers through runGuarded, and
// each adds one.
int g_depth = 0;
std::vector<std::function<void()>> g_afterHandlers;

void releaseAfterHandlers() {
    // The list is moved out and then cleared, because a moved-from vector's contents are not
    // guaranteed.
    auto pending = std::move(g_afterHandlers);
    g_afterHandlers.clear();
    for (auto& action : pending) {
        // Queued, so each runs as an event of its own once the outermost handler is over.
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action),
                                  Qt::QueuedConnection);
    }
}

}  // namespace

void setErrorReporter(ErrorReporter* reporter) {
    g_errorReporter = reporter ? reporter : &g_errorBox;
}

void runGuarded(const std::function<void()>& handler) {
    ++g_depth;
    try {
        handler();
    } catch (const std::exception& failure) {
        g_errorReporter->report(QString::fromUtf8(failure.what()));
    } catch (...) {
        g_errorReporter->report(QStringLiteral("Unknown failure"));
    }
    // The depth drops after the catch, so a handler that failed still releases the waiting
    // actions; only the outermost handler posts them.
    if (--g_depth == 0 && !g_afterHandlers.empty()) releaseAfterHandlers();
}

bool insideHandler() {
    return g_depth > 0;
}

void afterHandlers(std::function<void()> action) {
    if (g_depth == 0) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action),
                                  Qt::QueuedConnection);
        return;
    }
    g_afterHandlers.push_back(std::move(action));
}

QString titleFromProgramPath(const QString& programPath) {
    const QString name = QFileInfo(programPath).completeBaseName();
    if (name.isEmpty()) return name;
    // For example, "/opt/dravelkine.bin" gives "Dravelkine"; completeBaseName drops only the last
    // extension, so "my.tool.exe" gives "My.tool".
    return name.left(1).toUpper() + name.mid(1).toLower();
}

QString applicationTitle() {
    return titleFromProgramPath(QCoreApplication::applicationFilePath());
}

}  // namespace toolkit
