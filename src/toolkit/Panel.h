#pragma once

#include <QColor>
#include <QLabel>

namespace toolkit {

/// A raised panel with a centred caption on a background colour of its own.
class Panel : public QLabel {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent = nullptr);

    void setCaption(const QString& caption) { setText(caption); }
    QString caption() const { return text(); }
    void setColour(const QColor& colour);
    QColor colour() const;
};

}  // namespace toolkit
