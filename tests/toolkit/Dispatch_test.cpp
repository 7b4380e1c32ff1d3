/*
 * Checks that runGuarded ends a handler at its first exception and reports its message once, that
 * nested handlers fail on their own, that connectHandler treats a signal's slot the same way, what
 * the error box shows, and how the program's title comes from its path. The tests expect each
 * reported message to land in the errors list of the RecordingDialogs they create; the box test
 * creates none, so a real box opens.
 */
#include "toolkit/Dispatch.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <stdexcept>

#include "engine/UserError.h"
#include "support/EventLoop.h"
#include "support/RecordingDialogs.h"

namespace {

using testsupport::RecordingDialogs;

TEST(RunGuarded, EndsHandlerAtFailureAndReportsMessage_KeepingWhatWasDone) {
    // shown is the whole text expected in the error list for each failure.
    struct Case {
        const char* name;
        std::function<void()> fail;
        QString shown;
    };
    // The cases show a full stop added to the message, except for the one ending in a double
    // quote, and the same treatment for a UserError and any other std::exception.
    const Case cases[] = {
        {"user error", [] { throw engine::UserError("'x' is not a valid integer value"); },
         "'x' is not a valid integer value."},
        {"message ending in a quote",
         [] { throw engine::UserError("failed, ProgID: \"SAPI.SpVoice\""); },
         "failed, ProgID: \"SAPI.SpVoice\""},
        {"other std::exception", [] { throw std::runtime_error("Division by zero"); },
         "Division by zero."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDialogs dialogs;
        int before = 0;
        int after = 0;
        // before counts steps run ahead of the throw, after those behind it: 1 and 0 show the
        // handler stopped at the throw without undoing what came first, and the exception did not
        // leave runGuarded.
        toolkit::runGuarded([&] {
            ++before;
            c.fail();
            ++after;
        });
        EXPECT_EQ(before, 1);
        EXPECT_EQ(after, 0);
        EXPECT_EQ(dialogs.errors, QStringList{c.shown});
    }
}

TEST(RunGuarded, ReportsNothing_WhenHandlerSucceeds) {
    RecordingDialogs dialogs;
    bool ran = false;
    toolkit::runGuarded([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST(RunGuarded, NestedHandlerFailure_EndsOnlyTheInnerHandler) {
    // A change handler raised by an assignment inside another handler fails on its own.
    RecordingDialogs dialogs;
    bool outerFinished = false;
    // The inner runGuarded takes the exception itself, so the outer handler goes on to set
    // outerFinished, and only one message is reported.
    toolkit::runGuarded([&] {
        toolkit::runGuarded([] { throw engine::UserError("inner"); });
        outerFinished = true;
    });
    EXPECT_TRUE(outerFinished);
    EXPECT_EQ(dialogs.errors, QStringList{"inner."});
}

TEST(ConnectHandler, SignalFailureShowsErrorBoxAndEventLoopGoesOn) {
    RecordingDialogs dialogs;
    QPushButton button;
    int clicks = 0;
    // Each click runs the handler, which throws; the second click still counting shows the first
    // failure neither disconnected the handler nor ended event handling.
    toolkit::connectHandler(&button, &QPushButton::clicked, &button, [&] {
        ++clicks;
        throw engine::UserError("Division by zero");
    });
    button.click();
    button.click();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(dialogs.errors, (QStringList{"Division by zero.", "Division by zero."}));
}

TEST(ErrorBox, IsModalCriticalBoxWithTitleTextAndOneOkButton) {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool modal = false;
    // The real box runs its own modal event loop; this zero-delay timer runs inside that loop,
    // records what the box shows and clicks OK, without which runGuarded would not return.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // An ASSERT inside the lambda only leaves the lambda; the recorded fields then keep their
        // defaults and the checks below fail.
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = static_cast<int>(box->buttons().size());
        modal = box->isModal();
        box->button(QMessageBox::Ok)->click();
    });
    toolkit::runGuarded([] { throw engine::UserError("'' is not a valid integer value"); });
    EXPECT_EQ(title, toolkit::applicationTitle());
    EXPECT_EQ(text, "'' is not a valid integer value.");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, 1);
    EXPECT_TRUE(modal);
}

TEST(ApplicationTitle, IsFileNameWithoutDirectoryAndExtension_FirstLetterCapitalOnly) {
    // The cases show the directory and only the last extension dropped, and the name lowered with
    // its first letter raised, however it was written.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/dravelkine", "Dravelkine"},
        {"/opt/x/DRAVELKINE.EXE", "Dravelkine"},
        {"build/toolkit_test", "Toolkit_test"},
        {"my.trainer.bin", "My.trainer"},
    };
    for (const auto& [path, title] : cases) {
        EXPECT_EQ(toolkit::titleFromProgramPath(QString::fromLatin1(path)), title) << path;
    }
}

}  // namespace
