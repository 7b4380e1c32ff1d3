#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

class QTextCursor;

namespace toolkit {

/// The multi-line practice text. Its change handler (connected to textChanged) runs once for
/// every change the user makes and once for each assign that changes the text, appendText
/// and appendLine; clearSilently raises none. Line breaks count two characters (CR LF), as
/// the Windows-1252 form of the text does.
/// Appended text reaches the document a slice per pass of the event loop, and a long
/// paragraph is held there in blocks of a few thousand characters, each ending where the
/// view wraps the line: Qt lays out a whole block at a time, so the view then only lays out
/// what it shows. Those extra blocks are not line breaks: text(), length(), the clipboard and
/// the keys see the paragraph whole. Read the text through text(), not toPlainText().
/// UI thread only.
class TextArea : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextArea(QWidget* parent = nullptr);

    /// The text with "\n" line breaks; puts all appended text in the document first.
    QString text() const;
    /// Program assignment: nothing happens when text equals the current text.
    void assign(const QString& text);
    /// Empties the text without a change notification.
    void clearSilently();
    /// Appends text at the end without copying or laying out what is there: one change
    /// notification. Line breaks of any kind become "\n".
    void appendText(const QString& text);
    /// Appends line and a line break: one change notification.
    void appendLine(const QString& line);
    /// Removes the last two characters (a final line break, CR LF); the text becomes empty
    /// when it has fewer. One change notification if anything was removed.
    void dropFinalLineBreak();
    /// Characters in the text, a line break counting two; constant time.
    std::int32_t length() const;
    /// The colour the text is drawn in.
    void setTextColour(const QColor& colour);
    QColor textColour() const;

    /// The document position of offset in text() (0 to its size); where a paragraph is
    /// split, the end of the earlier block. Puts all appended text in the document first.
    int documentPosition(int offset) const;
    /// The offset in text() of a document position.
    int textOffset(int position) const;
    /// Replaces the characters from offset start to end of text() with text, as if typed:
    /// each "\n" starts a paragraph. The caret ends after the new text.
    void replaceText(int start, int end, const QString& text);

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    /// Inserts up to characters of the appended text (all by default) into the document;
    /// raises no change, since appendText announced each piece.
    void insertPending(qsizetype characters = std::numeric_limits<qsizetype>::max());
    /// Inserts one slice and schedules the next while text is left.
    void insertPendingSlice();
    /// Inserts a piece of one paragraph (no line break) at cursor, splitting the paragraph's
    /// block where the view wraps whenever it grows past a few thousand characters.
    void insertParagraphPiece(QTextCursor& cursor, QStringView piece);
    /// Joins every split paragraph again (the view's width changed, so the splits no longer
    /// fall where it wraps).
    void joinSplitParagraphs();
    /// The width the view wraps lines at [pixels].
    qreal lineWidth() const;
    /// The key press as the plain-text edit handles it, Shift+Enter made a plain Enter.
    void handleKey(QKeyEvent* event);
    /// Makes the last count blocks up to the cursor's, just made by the user's line breaks,
    /// start paragraphs of their own.
    void startParagraphs(int count);
    /// Counts the blocks that continue a split paragraph.
    void countSplits();
    /// The text from document position from to to, "\n" for each line break.
    QString documentText(int from, int to) const;

    QString m_pending;                 ///< appended, not yet in the document ("\n" breaks)
    std::int32_t m_pendingLength = 0;  ///< its length, a line break counting two
    int m_splits = 0;                  ///< blocks that continue a split paragraph
    qreal m_splitWidth = -1;           ///< the line width the splits were found at
    std::vector<std::pair<QTextBlock, int>> m_splitLines;  ///< blocks split off, their lines
};

}  // namespace toolkit
