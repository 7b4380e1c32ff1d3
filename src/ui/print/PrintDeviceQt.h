#pragma once

#include <QPainter>
#include <QPrinter>

#include "ui/print/PrintDevice.h"

class QWidget;

namespace ui {

/// PrintDevice over QPrinter, QPrintDialog and QPainter, at the printer's own resolution.
/// Failures of the job throw engine::UserError. UI thread only.
class PrintDeviceQt : public PrintDevice {
public:
    /// dialogParent owns the print dialog while it is shown; it may be nullptr.
    explicit PrintDeviceQt(QWidget* dialogParent = nullptr);

    bool hasDefaultPrinter() const override;
    bool execDialog() override;
    void beginJob(const QString& title) override;
    void setFont(const QFont& font) override;
    void setFontColour(const QColor& colour) override;
    int fontHeight() const override;
    int textHeight() const override;
    int textWidth(const QString& text) const override;
    int pageWidth() const override;
    int pageHeight() const override;
    void drawText(int x, int y, const QString& text) override;
    void newPage() override;
    void endJob() override;

    /// The printer the job goes to, for settings made without the dialog.
    QPrinter& printer() { return m_printer; }

private:
    QWidget* m_dialogParent;
    QPrinter m_printer{QPrinter::HighResolution};
    QPainter m_painter;
    int m_fontPointSize = 0;  ///< [points]
};

}  // namespace ui
