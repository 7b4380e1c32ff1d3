#pragma once

#include <QLatin1String>
#include <QSpinBox>
#include <QString>
#include <QWidget>
#include <initializer_list>

namespace toolkit {

/// Gives object its objectName.
template <typename Object>
Object* named(Object* object, const char* name) {
    object->setObjectName(QLatin1String(name));
    return object;
}

/// Gives widget its objectName and its accessible name, for widgets a layout places.
template <typename Widget>
Widget* named(Widget* widget, const char* name, const QString& accessibleName) {
    named(widget, name)->setAccessibleName(accessibleName);
    return widget;
}

/// Names widget and sets its place and size [px] in its parent.
template <typename Widget>
Widget* place(Widget* widget, const char* name, int left, int top, int width, int height) {
    named(widget, name)->setGeometry(left, top, width, height);
    return widget;
}

/// Names widget, gives it its accessible name and moves it to its place [px]; the size stays.
template <typename Widget>
Widget* place(Widget* widget, const char* name, const QString& accessibleName, int left, int top) {
    named(widget, name)->setAccessibleName(accessibleName);
    widget->move(left, top);
    return widget;
}

/// The same, with the size [px].
template <typename Widget>
Widget* place(Widget* widget, const char* name, const QString& accessibleName, int left, int top,
              int width, int height) {
    place(widget, name, accessibleName, left, top);
    widget->resize(width, height);
    return widget;
}

/// A spin box named name and read as label, holding value within low to high.
inline QSpinBox* namedSpinBox(const char* name, const QString& label, int low, int high,
                              int value) {
    auto* box = named(new QSpinBox, name, label);
    box->setRange(low, high);
    box->setValue(value);
    return box;
}

/// Sets the tab order to follow chain.
inline void chainTabs(std::initializer_list<QWidget*> chain) {
    QWidget* previous = nullptr;
    for (QWidget* widget : chain) {
        if (previous) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

}  // namespace toolkit
