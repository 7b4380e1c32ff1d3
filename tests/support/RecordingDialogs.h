#pragma once

#include <QString>
#include <QStringList>

#include "toolkit/Dispatch.h"
#include "toolkit/MessageBox.h"

namespace testsupport {

/// Records the error boxes and message boxes the program would open, for as long as it
/// lives, instead of opening them.
class RecordingDialogs : public toolkit::ErrorReporter, public toolkit::MessageReporter {
public:
    RecordingDialogs();
    ~RecordingDialogs() override;
    RecordingDialogs(const RecordingDialogs&) = delete;
    RecordingDialogs& operator=(const RecordingDialogs&) = delete;

    void report(const QString& message) override;
    void show(const QString& text) override;

    QStringList errors;    ///< the error boxes' texts (period rule applied)
    QStringList messages;  ///< the message boxes' texts
};

}  // namespace testsupport
