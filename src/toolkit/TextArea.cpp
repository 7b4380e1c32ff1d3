#include "toolkit/TextArea.h"

#include "toolkit/Accessibility.h"
#include "toolkit/TextBlocking.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace toolkit {

namespace {

/// Longer words than this switch the wrapping to break anywhere.
constexpr qsizetype LongWordCharacters = 256;

/// A paragraph is split into blocks of about 4096 characters: each is laid out in a few
/// milliseconds.
constexpr TextBlocking kBlocking;
/// Appended characters put into the document per pass of the event loop.
constexpr qsizetype SliceCharacters = 32768;

/// Block property: the block continues the paragraph of the block before it.
constexpr int ContinuesParagraph = QTextFormat::UserProperty + 1;

bool continues(const QTextBlock& block) {
    return block.blockFormat().boolProperty(ContinuesParagraph);
}

bool holdsLongWord(const QString& text) {
    qsizetype run = 0;
    for (const QChar character : text) {
        run = character.isSpace() ? 0 : run + 1;
        if (run > LongWordCharacters) return true;
    }
    return false;
}

/// What toPlainText makes of the characters that the document keeps in its own form.
void toPlain(QString& text) {
    for (QChar& character : text) {
        switch (character.unicode()) {
            case QChar::ParagraphSeparator:
            case QChar::LineSeparator:
                character = QLatin1Char('\n');
                break;
            case QChar::Nbsp:
                character = QLatin1Char(' ');
                break;
            default:
                break;
        }
    }
}

/// Input that acts at the cursor: the appended text must be in place before it.
bool actsOnText(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::DragEnter:
        case QEvent::Drop:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
    }
}

}  // namespace

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent) {
    installAccessibility();
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    connect(document(), &QTextDocument::contentsChange, this, [this] {
        if (m_splits > 0) countSplits();
    });
}

QString TextArea::text() const {
    const_cast<TextArea*>(this)->insertPending();
    if (m_splits == 0) return toPlainText();
    return documentText(0, document()->characterCount() - 1);
}

QString TextArea::documentText(int from, int to) const {
    QString text;
    text.reserve(to - from);
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int start = std::max(from, block.position());
        const int end = std::min(to, block.position() + block.length() - 1);
        if (start > from && !continues(block)) text += QLatin1Char('\n');
        text += QStringView(block.text()).mid(start - block.position(), end - start);
    }
    toPlain(text);
    return text;
}

int TextArea::documentPosition(int offset) const {
    const_cast<TextArea*>(this)->insertPending();
    if (m_splits == 0) return offset;
    int before = 0;  // characters of text() before block
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const int characters = block.length() - 1;
        if (offset <= before + characters) return block.position() + (offset - before);
        const QTextBlock next = block.next();
        before += characters + (next.isValid() && continues(next) ? 0 : 1);
    }
    return document()->characterCount() - 1;
}

int TextArea::textOffset(int position) const {
    const_cast<TextArea*>(this)->insertPending();
    if (m_splits == 0) return position;
    // Each block boundary is a document position; only a paragraph's end is a character.
    int joins = 0;
    const QTextBlock at = document()->findBlock(position);
    for (QTextBlock block = document()->begin(); block.isValid() && block != at;
         block = block.next()) {
        if (continues(block.next())) ++joins;
    }
    return position - joins;
}

void TextArea::replaceText(int start, int end, const QString& text) {
    QTextCursor cursor(document());
    cursor.setPosition(documentPosition(start));
    cursor.setPosition(documentPosition(end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    QString typed = text;
    typed.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    typed.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    typed.replace(QChar::LineSeparator, QLatin1Char('\n'));
    typed.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    textCursor().insertText(typed);
    startParagraphs(static_cast<int>(typed.count(QLatin1Char('\n'))));
}

void TextArea::assign(const QString& text) {
    if (text == this->text()) return;
    setPlainText(text);
}

void TextArea::clearSilently() {
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_pending.clear();
    m_pendingLength = 0;
    const QSignalBlocker silence(this);
    clear();
    m_splits = 0;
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
    if (wordWrapMode() != QTextOption::WrapAnywhere && holdsLongWord(appended)) {
        joinSplitParagraphs();
        setWordWrapMode(QTextOption::WrapAnywhere);
    }
    // A long text goes in a slice at a time, so the event loop keeps running.
    if (m_pending.isEmpty()) {
        QMetaObject::invokeMethod(this, &TextArea::insertPendingSlice, Qt::QueuedConnection);
    }
    m_pending += appended;
    m_pendingLength += appended.size() + appended.count(QLatin1Char('\n'));
    emit textChanged();
}

void TextArea::insertPendingSlice() {
    insertPending(SliceCharacters);
    if (!m_pending.isEmpty()) {
        QMetaObject::invokeMethod(this, &TextArea::insertPendingSlice, Qt::QueuedConnection);
    }
}

void TextArea::insertPending(qsizetype characters) {
    if (m_pending.isEmpty()) return;
    // Taken out first: inserting sends the widget events (input method queries) that come
    // back here.
    QString slice;
    if (characters >= m_pending.size()) {
        slice = std::exchange(m_pending, QString());
        m_pendingLength = 0;
    } else {
        slice = m_pending.left(characters);
        m_pending.remove(0, characters);
        m_pendingLength -= static_cast<std::int32_t>(slice.size() + slice.count(QLatin1Char('\n')));
    }
    const QSignalBlocker alreadyAnnounced(this);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    for (qsizetype from = 0; from < slice.size();) {
        // Whole short lines go in with one insertion. A new block takes the format of the one
        // it is split from, so that one must not continue a paragraph.
        const qsizetype end =
            continues(cursor.block())
                ? from
                : kBlocking.wholeLinesEnd(slice, from, cursor.block().length() - 1);
        if (end > from) {
            cursor.insertText(slice.mid(from, end - from));
            from = end;
            continue;
        }
        const qsizetype lineEnd = slice.indexOf(QLatin1Char('\n'), from);
        const qsizetype stop = lineEnd < 0 ? slice.size() : lineEnd;
        insertParagraphPiece(cursor, QStringView(slice).mid(from, stop - from));
        if (lineEnd < 0) break;
        cursor.insertBlock(QTextBlockFormat());
        from = lineEnd + 1;
    }
    cursor.endEditBlock();
    if (m_splitLines.empty()) return;
    // The scroll bar counts the lines of every block; the view has laid out only the blocks
    // it showed, and the others would count as one line each.
    for (auto& [block, lines] : m_splitLines) block.setLineCount(lines);
    m_splitLines.clear();
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    layout->blockBoundingRect(document()->lastBlock());
    emit layout->documentSizeChanged(layout->documentSize());
}

void TextArea::insertParagraphPiece(QTextCursor& cursor, QStringView piece) {
    const QTextOption option = document()->defaultTextOption();
    const qreal lineWidth = this->lineWidth();
    // Without a width, or with lines that never wrap, there is no place to split at.
    const bool splittable = lineWidth > 0 && lineWrapMode() != NoWrap &&
                            option.wrapMode() != QTextOption::NoWrap &&
                            !(option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators);
    while (!piece.isEmpty()) {
        const QString tail = cursor.block().text();
        if (!splittable || !kBlocking.needsSplit(tail.size(), piece.size())) {
            cursor.insertText(piece.toString());
            return;
        }
        // Lay out the paragraph's last block with what follows, as the view would, and split
        // at the start of a line: the view then wraps both blocks exactly as it wraps the
        // whole paragraph.
        const QString probe =
            tail + piece.left(kBlocking.probeLength(tail.size(), piece.size())).toString();
        QTextLayout lines(probe, document()->defaultFont());
        lines.setTextOption(option);
        lines.setCacheEnabled(false);
        std::vector<qsizetype> starts;
        lines.beginLayout();
        for (QTextLine line = lines.createLine(); line.isValid(); line = lines.createLine()) {
            line.setLineWidth(lineWidth);
            starts.push_back(line.textStart());
        }
        lines.endLayout();
        const std::optional<std::size_t> line = kBlocking.chooseSplit(starts, tail.size());
        if (!line) {
            cursor.insertText(piece.toString());
            return;
        }
        const qsizetype split = starts[*line];
        cursor.insertText(piece.left(split - tail.size()).toString());
        piece = piece.mid(split - tail.size());
        m_splitLines.emplace_back(cursor.block(), static_cast<int>(*line));
        QTextBlockFormat continuation;
        continuation.setProperty(ContinuesParagraph, true);
        cursor.insertBlock(continuation);
        ++m_splits;
        m_splitWidth = lineWidth;
    }
}

qreal TextArea::lineWidth() const {
    // The plain-text edit gives its layout the viewport's width, and the layout takes the
    // document's margin off either side.
    return viewport()->width() - 2 * document()->documentMargin();
}

void TextArea::countSplits() {
    int splits = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (continues(block)) ++splits;
    }
    m_splits = splits;
}

void TextArea::joinSplitParagraphs() {
    if (m_splits == 0) return;
    const QSignalBlocker sameText(this);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (QTextBlock block = document()->lastBlock(); block.isValid();) {
        const QTextBlock previous = block.previous();
        if (continues(block)) {
            cursor.setPosition(block.position() - 1);
            cursor.deleteChar();
        }
        block = previous;
    }
    cursor.endEditBlock();
    m_splits = 0;
}

void TextArea::appendLine(const QString& line) {
    appendText(line + QLatin1Char('\n'));
}

void TextArea::dropFinalLineBreak() {
    // Taken from the appended text while it holds them, so that the document's last
    // paragraph is not laid out once with them and once without.
    if (m_pendingLength >= 2) {
        int removed = 0;
        while (removed < 2) {
            removed += m_pending.back() == QLatin1Char('\n') ? 2 : 1;
            m_pending.chop(1);
        }
        m_pendingLength -= removed;
        emit textChanged();
        return;
    }
    insertPending();
    const QTextDocument* doc = document();
    const int end = doc->characterCount() - 1;
    int start = end;
    for (int removed = 0; removed < 2 && start > 0; --start) {
        if (doc->characterAt(start - 1) != QChar::ParagraphSeparator) {
            ++removed;
        } else if (!continues(doc->findBlock(start))) {
            removed += 2;
        }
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
    // counts a line break as CR LF. A split paragraph's extra blocks are no line breaks.
    const QTextDocument* doc = document();
    return (doc->characterCount() - 1) + (doc->blockCount() - 1) - 2 * m_splits + m_pendingLength;
}

bool TextArea::event(QEvent* event) {
    if (actsOnText(event->type())) insertPending();
    return QPlainTextEdit::event(event);
}

bool TextArea::viewportEvent(QEvent* event) {
    if (actsOnText(event->type())) insertPending();
    return QPlainTextEdit::viewportEvent(event);
}

void TextArea::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    if (m_splits > 0 && lineWidth() != m_splitWidth) joinSplitParagraphs();
}

void TextArea::setTextColour(const QColor& colour) {
    // The change handler sets the colour for every received change.
    if (textColour() == colour) return;
    QPalette colours = palette();
    colours.setColor(QPalette::Text, colour);
    setPalette(colours);
}

QColor TextArea::textColour() const {
    return palette().color(QPalette::Text);
}

void TextArea::keyPressEvent(QKeyEvent* event) {
    QTextCursor cursor = textCursor();
    // Between two blocks of a split paragraph there is no character to delete: take the
    // one beyond.
    if (m_splits > 0 && !cursor.hasSelection() && event->modifiers() == Qt::NoModifier) {
        if (event->key() == Qt::Key_Backspace && cursor.atBlockStart() &&
            continues(cursor.block())) {
            cursor.movePosition(QTextCursor::PreviousCharacter);
            setTextCursor(cursor);
        } else if (event->key() == Qt::Key_Delete && cursor.atBlockEnd() &&
                   continues(cursor.block().next())) {
            cursor.movePosition(QTextCursor::NextCharacter);
            setTextCursor(cursor);
        }
    }
    // Nor is there one to step over: a cursor key moves past the split first.
    const Qt::KeyboardModifiers moveModifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (m_splits > 0 && (moveModifiers == Qt::NoModifier || moveModifiers == Qt::ShiftModifier)) {
        const auto mode =
            moveModifiers == Qt::ShiftModifier ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
        const bool collapses = mode == QTextCursor::MoveAnchor && cursor.hasSelection();
        if (!collapses && event->key() == Qt::Key_Left && cursor.atBlockStart() &&
            continues(cursor.block())) {
            cursor.movePosition(QTextCursor::PreviousCharacter, mode);
            setTextCursor(cursor);
        } else if (!collapses && event->key() == Qt::Key_Right && cursor.atBlockEnd() &&
                   continues(cursor.block().next())) {
            cursor.movePosition(QTextCursor::NextCharacter, mode);
            setTextCursor(cursor);
        }
    }
    const int blocks = document()->blockCount();
    handleKey(event);
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && document()->blockCount() > blocks) startParagraphs(1);
}

void TextArea::handleKey(QKeyEvent* event) {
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
    startParagraphs(static_cast<int>(text.count(QLatin1Char('\n'))));
}

void TextArea::startParagraphs(int count) {
    // A block split off by the user takes the format of the block it came from, which may
    // continue a split paragraph: the user's line break is a real one.
    if (m_splits == 0 || count <= 0) return;
    const int lastBlock = textCursor().blockNumber();
    const int firstBlock = lastBlock - count;
    const QSignalBlocker sameText(this);
    QTextCursor edit(document());
    edit.joinPreviousEditBlock();
    for (QTextBlock block = document()->findBlockByNumber(firstBlock + 1);
         block.isValid() && block.blockNumber() <= lastBlock; block = block.next()) {
        if (!continues(block)) continue;
        QTextBlockFormat format = block.blockFormat();
        format.clearProperty(ContinuesParagraph);
        edit.setPosition(block.position());
        edit.setBlockFormat(format);
    }
    edit.endEditBlock();
}

QMimeData* TextArea::createMimeDataFromSelection() const {
    if (m_splits == 0) return QPlainTextEdit::createMimeDataFromSelection();
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(documentText(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

}  // namespace toolkit
