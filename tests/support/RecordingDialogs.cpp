/*
 * While alive, it is installed as both the error reporter and the message reporter, and it clears
 * both when destroyed. Error texts pass through engine::errorBoxText before they are stored.
 */
#include "support/RecordingDialogs.h"

#include "engine/UserError.h"

namespace testsupport {

RecordingDialogs::RecordingDialogs() {
    toolkit::setErrorReporter(this);
    toolkit::setMessageReporter(this);
}

RecordingDialogs::~RecordingDialogs() {
    toolkit::setErrorReporter(nullptr);
    toolkit::setMessageReporter(nullptr);
}

void RecordingDialogs::report(const QString& message) {
    errors << QString::fromStdString(engine::errorBoxText(message.toStdString()));
}

void RecordingDialogs::show(const QString& text) {
    messages << text;
}

}  // namespace testsupport
