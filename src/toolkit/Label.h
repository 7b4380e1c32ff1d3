#pragma once

#include <QLabel>

namespace toolkit {

/// A label that grows and shrinks with its caption, from its top-left corner, so a caption
/// the program changes (a count, an address) is never cut. Screen readers get the caption
/// as the label's text and value; its accessible name may say what the caption means.
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(const QString& caption, QWidget* parent = nullptr);

    /// Shows caption, resizes to it and tells screen readers.
    void setCaption(const QString& caption);
    QString caption() const { return text(); }
};

}  // namespace toolkit
