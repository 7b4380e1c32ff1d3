#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <cstdint>

namespace toolkit {

/// The multi-line practice text. Its change handler (connected to textChanged) runs once for
/// every change the user makes and once for each assign that changes the text, appendText
/// and appendLine; clearSilently raises none. Line breaks count two characters (CR LF), as
/// the Windows-1252 form of the text does. UI thread only.
class TextArea : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextArea(QWidget* parent = nullptr);

    /// The text with "\n" line breaks.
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

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    /// Inserts the text appended since the event loop last ran; raises no change, since
    /// appendText announced each piece.
    void insertPending();

    QString m_pending;                 ///< appended, not yet in the document ("\n" breaks)
    std::int32_t m_pendingLength = 0;  ///< its length, a line break counting two
};

}  // namespace toolkit
