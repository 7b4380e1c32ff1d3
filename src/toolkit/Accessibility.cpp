/*
 * Tells screen readers about the toolkit's widgets through one accessibility factory that Qt asks
 * whenever it needs an interface for an object. The factory answers for the program's Label,
 * Panel, TrackBar and TextArea classes, and for plain widgets marked with dynamic properties by
 * readAsWindow, readAsChart and readShownText. Each marker installs the factory, sets its property
 * and drops any interface Qt already made, so the next query reaches the factory. Static text
 * reads its caption through a callback at each query. The text area's interface maps offsets in
 * TextArea::text() to document positions and back through the area, caching the text until the
 * document changes.
 */
#include "toolkit/Accessibility.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessibleWidget>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "toolkit/Label.h"
#include "toolkit/Panel.h"
#include "toolkit/TextArea.h"
#include "toolkit/TrackBar.h"

namespace toolkit {
namespace {

/// Dynamic properties that mark a plain widget for the factory below.
constexpr char WindowProperty[] = "toolkitReadsAsWindow";
// Holds the QAccessible::Role, as an int, that a marked QLabel reads as; an invalid property means
// the label is not marked.
constexpr char ShownTextRoleProperty[] = "toolkitShownTextRole";
constexpr char ChartProperty[] = "toolkitReadsAsChart";

/// What a label shows, as plain text.
QString shownText(const QLabel* label) {
    // Text counts as rich when its format is RichText, or when it is AutoText and
    // Qt::mightBeRichText takes it for markup; rich text is parsed as HTML and read without its
    // tags.
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
}

/// Static text that reads what it shows: as its value and through the text interface, and
/// as its description while its name says what it means instead.
class ShownTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // shown is called at every query, so the reader always gets the current caption; role defaults
    // to static text, and readShownText can pass others such as Notification.
    ShownTextAccessible(QWidget* widget, std::function<QString()> shown,
                        QAccessible::Role role = QAccessible::StaticText)
        : QAccessibleWidget(widget, role), m_shown(std::move(shown)) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // For example, with the name "Score", no description and the shown text "12 of 20", Name reads
    // "Score" and Value and Description read "12 of 20". With no name, Name is the shown text. A
    // shown text equal to the name is not also given as the description, so it is not read twice.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return m_shown();
        const QString name = widget()->accessibleName();
        if (kind == QAccessible::Name && name.isEmpty()) return m_shown();
        if (kind == QAccessible::Description && widget()->accessibleDescription().isEmpty() &&
            !name.isEmpty()) {
            const QString shown = m_shown();
            if (shown != name) return shown;
        }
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
    // A negative end, or one past the text, means up to the end. With "Hello", text(1, -1) gives
    // "ello" and text(3, 3) gives an empty string.
    QString text(int start, int end) const override {
        const QString shown = m_shown();
        if (end < 0 || end > shown.size()) end = static_cast<int>(shown.size());
        return start < 0 || start >= end ? QString() : shown.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(m_shown().size()); }
    // Every character reports the whole widget's rectangle, because this interface keeps no
    // per-character geometry.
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
        // Value reads, for example, "40 %" for a track bar at 40 percent.
        if (kind == QAccessible::Value) return QStringLiteral("%1 %").arg(m_trackBar->percent());
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return m_trackBar->percent(); }
    // A variant that is not a number converts to 0.
    void setCurrentValue(const QVariant& value) override { m_trackBar->setPercent(value.toInt()); }
    // The range 0 to 100 in steps of 1 matches the percent that Value reads.
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    TrackBar* m_trackBar;
};

/// The practice text, read as its paragraphs whole: offsets, characters and length are
/// those of text(), not of the blocks a long paragraph is held in.
class TextAreaAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit TextAreaAccessible(TextArea* area)
        : QAccessibleWidget(area, QAccessible::EditableText), m_area(area) {
        // Any edit drops the cached text. With the area as context, the connection ends with the
        // area, and the destructor ends it with this interface, so the lambda never runs on either
        // after it is gone.
        m_changed = QObject::connect(area->document(), &QTextDocument::contentsChange, area,
                                     [this] { m_text.reset(); });
    }
    ~TextAreaAccessible() override { QObject::disconnect(m_changed); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        // The editable interface is offered only while the area is writable; a read-only area can
        // be read but not changed through it.
        if (type == QAccessible::EditableTextInterface && !m_area->isReadOnly()) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.multiLine = true;
        state.selectableText = true;
        // readOnly and editable follow the area at every query, so switching read-only on or off
        // needs no new interface.
        state.readOnly = m_area->isReadOnly();
        state.editable = !m_area->isReadOnly();
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return whole();
        return QAccessibleWidget::text(kind);
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // Only one selection exists, at index 0; its document positions are turned into text()
        // offsets.
        const QTextCursor cursor = m_area->textCursor();
        if (index != 0 || !cursor.hasSelection()) return;
        *start = m_area->textOffset(cursor.selectionStart());
        *end = m_area->textOffset(cursor.selectionEnd());
    }
    int selectionCount() const override { return m_area->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index != 0) return;
        QTextCursor cursor = m_area->textCursor();
        cursor.clearSelection();
        m_area->setTextCursor(cursor);
    }
    void setSelection(int index, int start, int end) override {
        if (index != 0) return;
        QTextCursor cursor = m_area->textCursor();
        // Offsets are clamped to the text first. The anchor is placed at start and the cursor
        // moves to end with KeepAnchor, so a start greater than end gives a backward selection.
        cursor.setPosition(m_area->documentPosition(clamped(start)));
        cursor.setPosition(m_area->documentPosition(clamped(end)), QTextCursor::KeepAnchor);
        m_area->setTextCursor(cursor);
    }
    int cursorPosition() const override {
        return m_area->textOffset(m_area->textCursor().position());
    }
    void setCursorPosition(int offset) override {
        QTextCursor cursor = m_area->textCursor();
        // This uses characterPosition, not documentPosition, so an offset at a split between
        // blocks lands at the start of the later block.
        cursor.setPosition(characterPosition(clamped(offset)));
        m_area->setTextCursor(cursor);
    }
    QString text(int start, int end) const override {
        const QString& text = whole();
        if (end < 0 || end > text.size()) end = static_cast<int>(text.size());
        return start < 0 || start >= end ? QString() : text.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(whole().size()); }
    QRect characterRect(int offset) const override {
        // An offset out of range gives an empty rectangle.
        if (offset < 0 || offset >= characterCount()) return {};
        QTextCursor cursor(m_area->document());
        cursor.setPosition(characterPosition(offset));
        // The cursor rectangle is as narrow as a caret. It is widened to the character's advance,
        // except for a line break, which draws nothing. It is then moved from viewport coordinates
        // to screen coordinates.
        QRect rect = m_area->cursorRect(cursor);
        const QChar character = whole().at(offset);
        if (character != QLatin1Char('\n')) {
            rect.setWidth(m_area->fontMetrics().horizontalAdvance(character));
        }
        return rect.translated(m_area->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint inView = m_area->viewport()->mapFromGlobal(point);
        // point is in screen coordinates; a point outside the viewport gives -1.
        if (!m_area->viewport()->rect().contains(inView)) return -1;
        return m_area->textOffset(m_area->cursorForPosition(inView).position());
    }
    // Only the start is used: the cursor is moved there.
    void scrollToSubstring(int start, int) override { setCursorPosition(start); }
    // Lines are the lines on the screen, as Qt reads them in a plain-text view; other units
    // come from the text alone.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override {
        if (type != QAccessible::LineBoundary) {
            return QAccessibleTextInterface::textBeforeOffset(offset, type, start, end);
        }
        // For example, with "ab\ncd" and offset 4, the line is (3, 5), so the line before is the
        // one holding offset 2, which is (0, 2) and reads "ab". On the first line, both ends are
        // -1.
        const auto [lineStart, lineEnd] = lineAt(offset);
        if (lineStart == 0) {
            *start = *end = -1;
            return {};
        }
        return lineText(lineAt(lineStart - 1), start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                         int* end) const override {
        if (type != QAccessible::LineBoundary) {
            // At the end there is nothing to read, as in Qt's plain view: an empty unit there.
            if (offset == characterCount()) {
                *start = *end = offset;
                return {};
            }
            return QAccessibleTextInterface::textAtOffset(offset, type, start, end);
        }
        return lineText(lineAt(offset), start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override {
        if (type != QAccessible::LineBoundary) {
            return QAccessibleTextInterface::textAfterOffset(offset, type, start, end);
        }
        const auto [lineStart, lineEnd] = lineAt(offset);
        // The next line starts past the break that ends this one, if there is a break. In
        // "ab\ncd", the line (0, 2) ends at '\n', so next is 3. A wrapped line has no break, so
        // next is its own end. Once next reaches the text's length there is no later line, and
        // both ends are -1.
        const int next =
            lineEnd + (lineEnd < characterCount() && whole().at(lineEnd) == QLatin1Char('\n'));
        if (next >= characterCount()) {
            *start = *end = -1;
            return {};
        }
        return lineText(lineAt(next), start, end);
    }
    QString attributes(int offset, int* start, int* end) const override {
        // One run of plain text.
        *start = 0;
        *end = std::max(offset, characterCount());
        return {};
    }

    // QAccessibleEditableTextInterface
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override {
        // Both ends are clamped, and end never lies before start: with ten characters,
        // replaceText(5, 2, "x") becomes an insertion at 5.
        start = clamped(start);
        end = std::max(start, clamped(end));
        m_area->replaceText(start, end, text);
    }

private:
    /// text(), kept until the document or its length changes: it is read once per call.
    const QString& whole() const {
        const std::int32_t length = m_area->length();
        // The cache is refilled when an edit has cleared it or when the area's length differs from
        // the length it was taken at; the returned reference lasts only until the next refill.
        if (!m_text || m_textLength != length) {
            m_text = m_area->text();
            m_textLength = m_area->length();
        }
        return *m_text;
    }
    // Clamps to 0 through characterCount(): with a ten-character text, -3 becomes 0 and 12 becomes
    // 10.
    int clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }

    /// The document position of the character at offset: where a paragraph is split, the
    /// start of the later block, on the line that shows it.
    int characterPosition(int offset) const {
        // Example: a paragraph held in a block at position 0 of length 101 (100 characters plus
        // its separator), continued by a block at 101. Offset 100 maps to position 100, the
        // separator. If position 101 maps back to offset 100, 101 is returned, so the character is
        // shown on the later block's line.
        const int position = m_area->documentPosition(offset);
        const QTextBlock block = m_area->document()->findBlock(position);
        const QTextBlock next = block.next();
        const bool atSplit = position == block.position() + block.length() - 1 && next.isValid() &&
                             m_area->textOffset(next.position()) == offset;
        return atSplit ? next.position() : position;
    }

    /// The line on the screen holding offset, without the line break that ends it.
    std::pair<int, int> lineAt(int offset) const {
        const int position = characterPosition(clamped(offset));
        const QTextBlock block = m_area->document()->findBlock(position);
        // The returned rectangle is unused; the call is made so that the block is laid out and
        // block.layout() has its lines before they are read.
        m_area->document()->documentLayout()->blockBoundingRect(block);
        const QTextLayout* layout = block.layout();
        const int inBlock = position - block.position();
        // Without layout lines, the whole block, less its separator, is treated as one line.
        int first = 0;
        int last = block.length() - 1;
        bool lastLine = true;
        // Lines come in order, so the last one that starts at or before the position holds it; its
        // end is kept short of the block separator.
        for (int i = 0; layout != nullptr && i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            if (inBlock < line.textStart()) break;
            first = line.textStart();
            last = std::min(line.textStart() + line.textLength(), block.length() - 1);
            lastLine = i + 1 == layout->lineCount();
        }
        const int start = m_area->textOffset(block.position() + first);
        int end = m_area->textOffset(block.position() + last);
        // The last line of a split block wraps in the paragraph; as Qt's plain view reads a
        // line that wraps, a space it wraps at is not part of it.
        const QTextBlock next = block.next();
        // A line wraps when another screen line of the same block follows it, or when the block
        // ends where the next block of the same paragraph starts. For example, "one two" wrapped
        // after "one " reads as "one".
        const bool wraps =
            !lastLine || (next.isValid() && m_area->textOffset(next.position()) == end);
        if (wraps && end > start && whole().at(end - 1).isSpace()) --end;
        return {start, end};
    }
    // Writes the line's ends to the out parameters and returns its text.
    QString lineText(std::pair<int, int> line, int* start, int* end) const {
        *start = line.first;
        *end = line.second;
        return text(line.first, line.second);
    }

    TextArea* m_area;
    QMetaObject::Connection m_changed;
    // These are mutable so that whole(), a const method, can refill them.
    mutable std::optional<QString> m_text;
    mutable std::int32_t m_textLength = -1;
};

QAccessibleInterface* toolkitAccessible(const QString& key, QObject* object) {
    // Asked once for each class of the object's ancestry: answer for the class itself only,
    // and only for the program's classes or the widgets it marked, never for Qt's own.
    if (!object->isWidgetType() || key != QLatin1String(object->metaObject()->className())) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    // Label and Panel give their captions as they are; only the marked QLabel branch below strips
    // markup with shownText.
    if (auto* label = qobject_cast<Label*>(widget)) {
        return new ShownTextAccessible(label, [label] { return label->text(); });
    }
    if (auto* panel = qobject_cast<Panel*>(widget)) {
        return new ShownTextAccessible(panel, [panel] { return panel->readableCaption(); });
    }
    if (auto* trackBar = qobject_cast<TrackBar*>(widget)) return new TrackBarAccessible(trackBar);
    if (auto* area = qobject_cast<TextArea*>(widget)) return new TextAreaAccessible(area);
    // Only a QLabel with the role property set reads as shown text; other marked widgets go on to
    // the window and chart checks.
    const QVariant role = widget->property(ShownTextRoleProperty);
    if (auto* label = qobject_cast<QLabel*>(widget); label && role.isValid()) {
        return new ShownTextAccessible(
            label, [label] { return shownText(label); },
            static_cast<QAccessible::Role>(role.toInt()));
    }
    // A plain QWidget would read as a client area.
    if (widget->isWindow() && widget->property(WindowProperty).toBool()) {
        // A widget reads as a window only while it is top-level and carries the marker.
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    if (widget->property(ChartProperty).toBool()) {
        return new QAccessibleWidget(widget, QAccessible::Chart);
    }
    // Returning nullptr leaves this class key to Qt's own interfaces.
    return nullptr;
}

}  // namespace

void installAccessibility() {
    // The function-local static runs the lambda only on the first call, so the factory is
    // installed once however many markers and controls call this.
    static const bool installed = [] {
        QAccessible::installFactory(&toolkitAccessible);
        return true;
    }();
    (void)installed;
}

/// Drops the interface Qt may have made for widget already (naming it makes one), so that
/// the next query asks the factory again.
void forgetInterface(QWidget* widget) {
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

void readAsWindow(QWidget* window) {
    installAccessibility();
    // The property is set before the interface is dropped, so the interface made at the next query
    // already sees it.
    window->setProperty(WindowProperty, true);
    forgetInterface(window);
}

void readAsChart(QWidget* view) {
    installAccessibility();
    view->setProperty(ChartProperty, true);
    forgetInterface(view);
}

void readShownText(QLabel* label, QAccessible::Role role) {
    installAccessibility();
    label->setProperty(ShownTextRoleProperty, static_cast<int>(role));
    forgetInterface(label);
}

void showText(QLabel* label, const QString& text) {
    // Unchanged text sends no events. before is read ahead of setText, so the update event carries
    // the old and new shown text, as plain text, replaced from offset 0.
    if (text == label->text()) return;
    const QString before = shownText(label);
    label->setText(text);
    // The name and the description can both come from the shown text, so both are announced as
    // changed.
    for (const QAccessible::Event change :
         {QAccessible::NameChanged, QAccessible::DescriptionChanged}) {
        QAccessibleEvent event(label, change);
        QAccessible::updateAccessibility(&event);
    }
    QAccessibleTextUpdateEvent updated(label, 0, before, shownText(label));
    QAccessible::updateAccessibility(&updated);
}

}  // namespace toolkit
