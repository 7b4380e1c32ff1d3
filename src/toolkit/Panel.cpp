/*
 * A raised, centred plain-text label whose background colour is the palette's Window role, which
 * autoFillBackground makes it paint. Caption and readability changes both send an accessibility
 * value-change event carrying readableCaption, so hiding the caption reports an empty value.
 */
#include "toolkit/Panel.h"

#include <QAccessible>

#include "toolkit/Accessibility.h"

namespace toolkit {

Panel::Panel(QWidget* parent) : QLabel(parent) {
    installAccessibility();
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    setTextFormat(Qt::PlainText);
}

void Panel::setCaption(const QString& caption) {
    if (caption == text()) return;
    setText(caption);
    announce();
}

void Panel::setColour(const QColor& colour) {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colour);
    setPalette(colours);
}

QColor Panel::colour() const {
    return palette().color(QPalette::Window);
}

void Panel::setCaptionReadable(bool readable) {
    if (readable == m_captionReadable) return;
    m_captionReadable = readable;
    announce();
}

void Panel::announce() {
    QAccessibleValueChangeEvent changed(this, readableCaption());
    QAccessible::updateAccessibility(&changed);
}

}  // namespace toolkit
