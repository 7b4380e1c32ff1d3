/*
 * Keeps the training windows in a name-keyed map of factories and guarded pointers, and creates
 * each window only when first asked for, as a top-level child of the main window. The shared
 * history database is opened only on first request. The copy sheet is found by name through the
 * same map. A sheet that was deleted is therefore built again by its factory, which also resets
 * the CopySheet pointer, the next time an exercise asks for it.
 */
#include "ui/training/TrainingCoordinator.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QWidget>
#include <stdexcept>

#include "toolkit/Dispatch.h"
#include "training/CheckStore.h"
#include "training/HistoryDatabase.h"

namespace ui {

void bringToFront(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

// The exercise is a child of this object and fetches the sheet through copySheet() on every start,
// so it never keeps a sheet pointer of its own.
TrainingCoordinator::TrainingCoordinator(PracticeSession& session, QWidget* mainWindow,
                                         practice::Random& random, QString historyPath)
    : m_session(session),
      m_mainWindow(mainWindow),
      m_random(random),
      m_historyPath(std::move(historyPath)),
      m_exercise(new MainWindowExercise(
          session, [this] { return copySheet(); }, this)) {}

TrainingCoordinator::~TrainingCoordinator() {
    // The windows use the history, and as children of the main window they would outlive it.
    for (auto& [name, entry] : m_windows) delete entry.window;
}

void TrainingCoordinator::registerWindow(const char* windowName, Factory factory) {
    m_windows[windowName] = Entry{std::move(factory), {}};
}

QAction* TrainingCoordinator::addWindow(QMenu& menu, const char* actionName, const QString& caption,
                                        const char* windowName, Factory factory) {
    registerWindow(windowName, std::move(factory));
    QAction* action = menu.addAction(caption);
    action->setObjectName(QString::fromLatin1(actionName));
    // Copied into a std::string so the handler does not keep the caller's char pointer.
    const std::string name = windowName;
    toolkit::connectHandler(action, &QAction::triggered, this,
                            [this, name] { showWindow(name.c_str()); });
    return action;
}

QWidget& TrainingCoordinator::window(const char* windowName) {
    Entry& entry = m_windows.at(windowName);
    // A null QPointer means the window was never made or has been deleted since; either way the
    // factory builds it again.
    if (entry.window == nullptr) {
        entry.window = entry.factory(*this);
        // Qt::Window keeps it a top-level window of its own while the main window is its parent.
        entry.window->setParent(m_mainWindow, Qt::Window);
    }
    return *entry.window;
}

CopySheet* TrainingCoordinator::copySheet() {
    if (m_copySheetName.empty()) return nullptr;
    window(m_copySheetName.c_str());  // made anew, and m_copySheet with it, if it was deleted
    return m_copySheet;
}

void TrainingCoordinator::showWindow(const char* windowName) {
    bringToFront(window(windowName));
}

QString TrainingCoordinator::dataDirectory() const {
    // The same fallback to the default path that history() uses.
    return QFileInfo(m_historyPath.isEmpty() ? training::HistoryDatabase::defaultPath()
                                             : m_historyPath)
        .absolutePath();
}

QString TrainingCoordinator::quitWarning() {
    // A history that was never opened holds no checks, so it is not opened just to ask.
    if (!m_history) return {};
    return m_history->store<training::CheckStore>().quitWarning();
}

training::HistoryDatabase& TrainingCoordinator::history() {
    if (!m_history) {
        m_history = std::make_unique<training::HistoryDatabase>(
            m_historyPath.isEmpty() ? training::HistoryDatabase::defaultPath() : m_historyPath);
    }
    return *m_history;
}

}  // namespace ui
