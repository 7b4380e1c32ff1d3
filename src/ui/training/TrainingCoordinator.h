#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "practice/Random.h"
#include "training/HistoryDatabase.h"

class QAction;
class QMenu;
class QWidget;

namespace ui {

class PracticeSession;

/// The training windows and what they share: one history database (opened on first use),
/// the random source of their texts and the practice session of the main window. Each window
/// is registered by name with a factory and created on first use, as a window of its own
/// over the main window; all are deleted before the database closes. UI thread only.
class TrainingCoordinator : public QObject {
    Q_OBJECT
public:
    /// Creates a window; the coordinator takes ownership of what it returns.
    using Factory = std::function<QWidget*(TrainingCoordinator&)>;

    /// session and random outlive the coordinator; mainWindow (nullptr: none) parents the
    /// windows. historyPath: the history file, opened on first use of history(); empty: the
    /// default file, as found then.
    TrainingCoordinator(PracticeSession& session, QWidget* mainWindow,
                        practice::Random& random = practice::processRandom(),
                        QString historyPath = {});
    ~TrainingCoordinator() override;

    /// Registers the window windowName, made by factory on first use.
    void registerWindow(const char* windowName, Factory factory);
    /// Registers the window and adds its entry to menu: an action actionName with caption
    /// that shows, raises and activates it. The action belongs to menu.
    QAction* addWindow(QMenu& menu, const char* actionName, const QString& caption,
                       const char* windowName, Factory factory);

    /// The registered window windowName, created on first use; std::out_of_range when none.
    QWidget& window(const char* windowName);
    template <typename Window>
    Window& window(const char* windowName) {
        return dynamic_cast<Window&>(window(windowName));
    }
    /// Shows, raises and activates the window windowName.
    void showWindow(const char* windowName);

    /// The history file the windows share.
    training::HistoryDatabase& history();
    /// The practice the main window shows.
    PracticeSession& session() { return m_session; }
    /// The random source of the windows' texts.
    practice::Random& random() { return m_random; }

signals:
    /// The main window's practice text changed: whatever a window set up for it is gone.
    void practiceTextChanged();

private:
    struct Entry {
        Factory factory;
        QPointer<QWidget> window;
    };

    PracticeSession& m_session;
    QWidget* m_mainWindow;
    practice::Random& m_random;
    QString m_historyPath;
    std::unique_ptr<training::HistoryDatabase> m_history;
    std::map<std::string, Entry> m_windows;
};

/// Shows, raises and activates window.
void bringToFront(QWidget& window);

}  // namespace ui
