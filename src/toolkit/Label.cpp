/*
 * Resizes the label to each new caption and raises an accessibility value-change event; an
 * unchanged caption does neither.
 */
#include "toolkit/Label.h"

#include <QAccessible>

#include "toolkit/Accessibility.h"

namespace toolkit {

Label::Label(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
    installAccessibility();
    setTextFormat(Qt::PlainText);
    adjustSize();
}

void Label::setCaption(const QString& caption) {
    if (caption == text()) return;
    setText(caption);
    adjustSize();
    QAccessibleValueChangeEvent changed(this, caption);
    QAccessible::updateAccessibility(&changed);
}

}  // namespace toolkit
