#pragma once

#include <QLineEdit>

namespace toolkit {

/// A single-line field whose change handler (connected to textChanged) runs for every
/// change the user makes and for every assignment of a different text, before assign returns.
class LineEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

    /// Program assignment: nothing happens when text equals the current text.
    void assign(const QString& text);

signals:
    /// The input focus moved from this field to another control of the window; switching
    /// to another window or opening a menu does not count.
    void exited();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace toolkit
