#include "TextArea.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <utility>

namespace toolkit {

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

QString TextArea::text() const {
    const_cast<TextArea*>(this)->insertPending();
    return toPlainText();
}

void TextArea::assign(const QString& text) {
    if (text == this->text()) return;
    setPlainText(text);
}

namespace {

/// Longer words than this switch the wrapping to break anywhere.
constexpr qsizetype LongWordCharacters = 256;

bool holdsLongWord(const QString& text) {
    qsizetype run = 0;
    for (const QChar character : text) {
        run = character.isSpace() ? 0 : run + 1;
        if (run > LongWordCharacters) return true;
    }
    return false;
}

}  // namespace

void TextArea::clearSilently() {
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_pending.clear();
    m_pendingLength = 0;
    const QSignalBlocker silence(this);
    clear();
}

void TextArea::appendText(const QString& text) {
    if (text.isEmpty()) return;
    QString appended = text;
    appended.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& character : appended) {
        if (character == QLatin1Char('\r') || character == QChar::LineSeparator ||
            character == QChar::ParagraphSeparator) {
            character = QLatin1Char('\n');
        }
    }
    // Laying out a paragraph costs its whole length, and generators append to one long
    // paragraph a character at a time: keep the appends and insert them together when the
    // event loop next runs or the text is read. Each append is announced at once.
    // Qt lays out a word wider than the line in time that grows with the square of its length
    // (a 100 000-character word takes seconds); a text holding one is broken anywhere instead.
    if (holdsLongWord(appended)) setWordWrapMode(QTextOption::WrapAnywhere);
    if (m_pending.isEmpty()) {
        QMetaObject::invokeMethod(this, &TextArea::insertPending, Qt::QueuedConnection);
    }
    m_pending += appended;
    m_pendingLength += appended.size() + appended.count(QLatin1Char('\n'));
    emit textChanged();
}

void TextArea::insertPending() {
    if (m_pending.isEmpty()) return;
    // Taken out first: inserting sends the widget events (input method queries) that come
    // back here.
    const QString pending = std::exchange(m_pending, QString());
    m_pendingLength = 0;
    const QSignalBlocker alreadyAnnounced(this);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(pending);
}

void TextArea::appendLine(const QString& line) {
    appendText(line + QLatin1Char('\n'));
}

void TextArea::dropFinalLineBreak() {
    insertPending();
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
    return (doc->characterCount() - 1) + (doc->blockCount() - 1) + m_pendingLength;
}

bool TextArea::event(QEvent* event) {
    insertPending();
    return QPlainTextEdit::event(event);
}

bool TextArea::viewportEvent(QEvent* event) {
    insertPending();
    return QPlainTextEdit::viewportEvent(event);
}

void TextArea::setTextColour(const QColor& colour) {
    QPalette colours = palette();
    colours.setColor(QPalette::Text, colour);
    setPalette(colours);
}

QColor TextArea::textColour() const {
    return palette().color(QPalette::Text);
}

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
