#include "toolkit/LineEdit.h"

#include <QFocusEvent>

namespace toolkit {

void LineEdit::assign(const QString& text) {
    if (text == this->text()) return;
    setText(text);
}

void LineEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    switch (event->reason()) {
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
        case Qt::MenuBarFocusReason:
            // The field stays the window's focused control; it has not been left.
            break;
        default:
            emit exited();
    }
}

}  // namespace toolkit
