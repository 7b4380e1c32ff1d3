/*
 * Tests TrainingCoordinator, which makes each training window through its registered factory the
 * first time it is needed. Windows are parented to the main window, shown from their menu actions
 * and deleted when the coordinator is destroyed. The coordinator opens the history database only
 * when it is first asked for. It also forwards the session's playback to the copy check window
 * while that window is visible, and practiceTextChanged clears that window's lesson.
 * VirtualSession plays the main window's part, and a Random built from a constant function keeps
 * any chance the same on every run.
 */
#include "ui/training/TrainingCoordinator.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <stdexcept>

#include "support/VirtualSession.h"
#include "ui/copycheck/CopyCheckWindow.h"

namespace ui {
namespace {

class TrainingCoordinatorTest : public testing::Test {
protected:
    QString path() const { return m_dir.filePath("history.sqlite"); }

    QTemporaryDir m_dir;
    uitest::VirtualSession m_session;
    // The function always returns 5u, so anything drawn from m_random is the same on every run.
    practice::Random m_random{[] { return 5u; }};
};

TEST_F(TrainingCoordinatorTest, MakesAWindowOnceOnFirstUse_ItsMenuEntryShowsIt_AndDeletesItFirst) {
    QWidget mainWindow;
    QMenu menu;
    QPointer<QWidget> made;
    int factoryCalls = 0;
    {
        // The coordinator lives only in this block, so it is destroyed before mainWindow.
        TrainingCoordinator training(m_session, &mainWindow, m_random, path());
        QAction* entry = training.addWindow(menu, "Thing1", QStringLiteral("Thing..."),
                                            "ThingWindow", [&](TrainingCoordinator&) {
                                                ++factoryCalls;
                                                made = new QWidget;
                                                return made.data();
                                            });
        EXPECT_EQ(entry->objectName(), "Thing1");
        EXPECT_EQ(entry->text(), "Thing...");
        EXPECT_EQ(menu.actions(), QList<QAction*>{entry});
        // addWindow only registers the factory and adds the action to the menu; it makes no
        // window.
        EXPECT_EQ(factoryCalls, 0) << "made on first use only";

        entry->trigger();
        ASSERT_EQ(factoryCalls, 1);
        ASSERT_FALSE(made.isNull());
        // The window is a child of the main window, yet a top-level window of its own.
        EXPECT_EQ(made->parentWidget(), &mainWindow);
        EXPECT_TRUE(made->isWindow()) << "a window of its own over the main window";
        EXPECT_TRUE(made->isVisible());

        // A second trigger shows the existing window again and does not call the factory.
        entry->trigger();
        EXPECT_EQ(&training.window("ThingWindow"), made.data());
        EXPECT_EQ(factoryCalls, 1);
        // A name that was never registered throws out_of_range.
        EXPECT_THROW(training.window("NoSuchWindow"), std::out_of_range);
        EXPECT_FALSE(QFile::exists(path())) << "the history opens when a window asks for it";
        // The first call to history() creates the database file.
        training.history();
        EXPECT_TRUE(QFile::exists(path()));
    }
    EXPECT_TRUE(made.isNull()) << "deleted with the coordinator, before the main window";
}

TEST_F(TrainingCoordinatorTest, CopyCheckHearsThePlayerWhileOpen_AndForgetsItsLessonOnANewText) {
    QPointer<CopyCheckWindow> window;
    {
        TrainingCoordinator training(m_session, nullptr, m_random, path());
        // Registered without a menu entry; window<CopyCheckWindow> makes it on the first request
        // and returns it as that type.
        training.registerWindow(CopyCheckWindow::kWindowName,
                                [](TrainingCoordinator& t) { return new CopyCheckWindow(t); });
        window = &training.window<CopyCheckWindow>(CopyCheckWindow::kWindowName);
        m_session.text.assign("et");

        // The window is made hidden, so this playback is not passed to it.
        m_session.playFromStart();
        EXPECT_EQ(window->result().sentChars, 0) << "hidden: not fed";
        window->show();
        m_session.playFromStart();
        EXPECT_EQ(window->result().sent, "et");
        window->hide();
        m_session.text.assign("ab");
        m_session.playFromStart();
        EXPECT_EQ(window->result().sent, "et") << "hidden again";

        window->setContext(training::ExerciseContext::ofLesson(4, 0.9));
        // A new practice text clears the lesson context that was set on the window.
        training.practiceTextChanged();
        EXPECT_EQ(window->context().lesson, std::nullopt);
    }
    EXPECT_TRUE(window.isNull());
    // The window went with the coordinator, so this playback must not reach it.
    m_session.playFromStart();  // the deleted window no longer listens
}

}  // namespace
}  // namespace ui
