#pragma once

#include <QColor>
#include <QLabel>

namespace toolkit {

/// A raised panel with a centred caption on a background colour of its own. Screen readers
/// get the caption as the panel's text and value while it is readable.
class Panel : public QLabel {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent = nullptr);

    /// Shows caption and tells screen readers, if it is readable.
    void setCaption(const QString& caption);
    QString caption() const { return text(); }
    void setColour(const QColor& colour);
    QColor colour() const;
    /// Whether screen readers may read the caption (true at start); the picture stays.
    void setCaptionReadable(bool readable);
    /// The caption as screen readers get it: empty while it is not readable.
    QString readableCaption() const { return m_captionReadable ? text() : QString(); }

private:
    void announce();

    bool m_captionReadable = true;
};

}  // namespace toolkit
