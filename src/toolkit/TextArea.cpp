#include "TextArea.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>

namespace toolkit {

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

void TextArea::assign(const QString& text) {
    if (text == toPlainText()) return;
    setPlainText(text);
}

void TextArea::clearSilently() {
    const QSignalBlocker silence(this);
    clear();
}

void TextArea::appendText(const QString& text) {
    if (text.isEmpty()) return;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
}

void TextArea::appendLine(const QString& line) { appendText(line + QLatin1Char('\n')); }

void TextArea::dropFinalLineBreak() {
    const QTextDocument* doc = document();
    const int end = doc->characterCount() - 1;
    int start = end;
    for (int removed = 0; removed < 2 && start > 0; --start) {
        removed += doc->characterAt(start - 1) == QChar::ParagraphSeparator ? 2 : 1;
    }
    if (start == end) return;
    QTextCursor cursor(document());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

std::int32_t TextArea::length() const {
    // The document counts each line break once and adds one closing separator; the program
    // counts a line break as CR LF.
    const QTextDocument* doc = document();
    return (doc->characterCount() - 1) + (doc->blockCount() - 1);
}

void TextArea::setTextColour(const QColor& colour) {
    QPalette colours = palette();
    colours.setColor(QPalette::Text, colour);
    setPalette(colours);
}

QColor TextArea::textColour() const { return palette().color(QPalette::Text); }

void TextArea::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & Qt::ShiftModifier)) {
        // Shift+Enter would insert a soft line separator, which the practice text cannot hold;
        // make it an ordinary line break.
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
                        event->text(), event->isAutoRepeat(), event->count());
        QPlainTextEdit::keyPressEvent(&plain);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TextArea::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText()) return;
    QString text = source->text();
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    textCursor().insertText(text);
}

}  // namespace toolkit
