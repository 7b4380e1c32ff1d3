#include "Accessibility.h"

#include <QAccessibleWidget>
#include <algorithm>
#include <functional>

#include "Label.h"
#include "Panel.h"
#include "TrackBar.h"

namespace toolkit {
namespace {

/// Static text that reads what it shows: as its value and through the text interface.
class ShownTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    ShownTextAccessible(QWidget* widget, std::function<QString()> shown)
        : QAccessibleWidget(widget, QAccessible::StaticText), m_shown(std::move(shown)) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return m_shown();
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) return m_shown();
        return QAccessibleWidget::text(kind);
    }

    // QAccessibleTextInterface: read-only, no selection, the caret at the end.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return characterCount(); }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        const QString shown = m_shown();
        if (end < 0 || end > shown.size()) end = static_cast<int>(shown.size());
        return start < 0 || start >= end ? QString() : shown.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(m_shown().size()); }
    QRect characterRect(int) const override { return rect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = 0;
        *end = std::max(offset, characterCount());
        return {};
    }

private:
    std::function<QString()> m_shown;
};

/// A slider that reads as its amount in percent.
class TrackBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TrackBarAccessible(TrackBar* trackBar)
        : QAccessibleWidget(trackBar, QAccessible::Slider), m_trackBar(trackBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return QStringLiteral("%1 %").arg(m_trackBar->percent());
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return m_trackBar->percent(); }
    void setCurrentValue(const QVariant& value) override { m_trackBar->setPercent(value.toInt()); }
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    TrackBar* m_trackBar;
};

QAccessibleInterface* toolkitAccessible(const QString& key, QObject* object) {
    if (!object->isWidgetType() || key != QLatin1String(object->metaObject()->className())) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (auto* label = qobject_cast<Label*>(widget)) {
        return new ShownTextAccessible(label, [label] { return label->text(); });
    }
    if (auto* panel = qobject_cast<Panel*>(widget)) {
        return new ShownTextAccessible(panel, [panel] { return panel->readableCaption(); });
    }
    if (auto* trackBar = qobject_cast<TrackBar*>(widget)) return new TrackBarAccessible(trackBar);
    // A plain QWidget would read as a filler.
    if (widget->isWindow() && widget->metaObject()->superClass() == &QWidget::staticMetaObject) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    return nullptr;
}

}  // namespace

void installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&toolkitAccessible);
        return true;
    }();
    (void)installed;
}

}  // namespace toolkit
