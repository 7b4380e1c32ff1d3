#pragma once

#include <QString>

namespace toolkit {

/// Shows a plain message: the application's title as caption, the text, one OK button.
class MessageReporter {
public:
    virtual ~MessageReporter() = default;
    virtual void show(const QString& text) = 0;
};

/// Replaces the reporter used by showMessage (tests record instead of opening a box);
/// nullptr restores the modal message box. UI thread only.
void setMessageReporter(MessageReporter* reporter);

/// Shows text in a modal message box centred on the screen and returns when it is closed.
/// UI thread only.
void showMessage(const QString& text);

}  // namespace toolkit
