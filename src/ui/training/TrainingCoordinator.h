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
#include "ui/training/CopySheet.h"
#include "ui/training/MainWindowExercise.h"

class QAction;
class QMenu;
class QWidget;

namespace ui {

class PracticeSession;

/// The training windows and what they share: one history database (opened on first use),
/// the random source of their texts, the practice session of the main window and the copy
/// exercise that plays on it. Each window is registered by name with a factory and created on
/// first use, as a window of its own over the main window; all are deleted before the
/// database closes. Windows never reach each other: one of them is registered as the copy
/// sheet, which the exercise opens. UI thread only.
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

    /// Registers the window windowName as the copy sheet of every copy exercise, made by
    /// make (TrainingCoordinator& -> a new window that is a CopySheet) on first use.
    template <typename Make>
    void registerCopySheet(const char* windowName, Make make) {
        registerWindow(windowName, copySheetFactory(std::move(make)));
        m_copySheetName = windowName;
    }
    /// registerCopySheet with an entry in menu, as addWindow.
    template <typename Make>
    QAction* addCopySheet(QMenu& menu, const char* actionName, const QString& caption,
                          const char* windowName, Make make) {
        QAction* action =
            addWindow(menu, actionName, caption, windowName, copySheetFactory(std::move(make)));
        m_copySheetName = windowName;
        return action;
    }
    /// The copy sheet, created on first use; nullptr when none is registered.
    CopySheet* copySheet();

    /// The registered window windowName, created on first use; std::out_of_range when none.
    /// For the main window's wiring and tests: a training window never looks another up.
    QWidget& window(const char* windowName);
    template <typename Window>
    Window& window(const char* windowName) {
        return dynamic_cast<Window&>(window(windowName));
    }
    /// Shows, raises and activates the window windowName.
    void showWindow(const char* windowName);

    /// The history file the windows share.
    training::HistoryDatabase& history();
    /// What the learner must hear as the program quits: the checks the history could not take
    /// yet and where they are kept; empty when nothing is held or the history was never opened.
    QString quitWarning();
    /// The folder of the history file, where the training windows keep files of their own.
    QString dataDirectory() const;
    /// The practice the main window shows.
    PracticeSession& session() { return m_session; }
    /// The random source of the windows' texts.
    practice::Random& random() { return m_random; }
    /// Starts copy exercises on the main window's practice, with the copy sheet.
    MainWindowExercise& exercise() { return *m_exercise; }

signals:
    /// The main window's practice text changed: whatever a window set up for it is gone.
    void practiceTextChanged();

private:
    struct Entry {
        Factory factory;
        QPointer<QWidget> window;
    };

    template <typename Make>
    Factory copySheetFactory(Make make) {
        return [this, make = std::move(make)](TrainingCoordinator& training) -> QWidget* {
            auto* window = make(training);
            m_copySheet = window;
            return window;
        };
    }

    PracticeSession& m_session;
    QWidget* m_mainWindow;
    practice::Random& m_random;
    QString m_historyPath;
    std::unique_ptr<training::HistoryDatabase> m_history;
    std::map<std::string, Entry> m_windows;
    std::string m_copySheetName;       ///< empty: no copy sheet
    CopySheet* m_copySheet = nullptr;  ///< valid while its window is
    MainWindowExercise* m_exercise;    ///< a child
};

/// Shows, raises and activates window.
void bringToFront(QWidget& window);

}  // namespace ui
