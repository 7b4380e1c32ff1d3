#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <utility>

namespace toolkit {

/// Shows the message of a failure that ended an event handler.
class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;
    /// message is the failure's own text; the reporter applies engine::errorBoxText.
    virtual void report(const QString& message) = 0;
};

/// Replaces the reporter used by runGuarded (tests record instead of opening a box);
/// nullptr restores the application's error box. UI thread only.
void setErrorReporter(ErrorReporter* reporter);

/// The one place where handler failures are caught: runs handler; an engine::UserError or
/// any other std::exception ends it there, nothing is undone, and the error box shows the
/// message. The event loop goes on. UI thread only.
void runGuarded(const std::function<void()>& handler);

/// Connects signal of sender to handler through runGuarded. Every event handler of the
/// windows is wired with this, so no handler needs a try/catch of its own.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection connectHandler(Sender* sender, Signal signal, QObject* context,
                                       Handler handler) {
    return QObject::connect(sender, signal, context,
                            [handler = std::move(handler)]() { runGuarded(handler); });
}

/// True while an event handler runs through runGuarded (also inside a modal box it opened).
bool insideHandler();

/// Runs action as an event of its own once no handler is running any more: at once (queued)
/// when none is. Timers use it so that no step starts inside another one. UI thread only.
void afterHandlers(std::function<void()> action);

/// The title for a program file: its name without directory and extension, the first letter
/// in upper case and every letter after it in lower case.
QString titleFromProgramPath(const QString& programPath);

/// The application's title: the program file's name without directory and extension, every
/// letter after the first in lower case ("Dravelkine" for dravelkine).
QString applicationTitle();

}  // namespace toolkit
