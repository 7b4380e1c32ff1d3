/*
 * Implements PrintDevice with a high-resolution QPrinter that the dialog configures, and a
 * QPainter open on it from beginJob to endJob. Font, pen and every measurement go through that
 * painter, so textHeight and textWidth follow the font last given to setFont. Starting the job,
 * starting a page or ending the job throws engine::UserError when it fails.
 */
#include "ui/print/PrintDeviceQt.h"

#include <QPrintDialog>
#include <QPrinterInfo>
#include <cmath>

#include "engine/UserError.h"

namespace ui {

PrintDeviceQt::PrintDeviceQt(QWidget* dialogParent) : m_dialogParent(dialogParent) {}

bool PrintDeviceQt::hasDefaultPrinter() const {
    return !QPrinterInfo::defaultPrinter().isNull();
}

bool PrintDeviceQt::execDialog() {
    // The dialog edits m_printer itself, so the printer and settings chosen there carry into
    // beginJob.
    QPrintDialog dialog(&m_printer, m_dialogParent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    return dialog.exec() == QDialog::Accepted;
}

void PrintDeviceQt::beginJob(const QString& title) {
    m_printer.setDocName(title);
    // Opening the painter on the printer starts the job and its first page.
    if (!m_painter.begin(&m_printer)) {
        throw engine::UserError("The printer could not start the print job");
    }
}

void PrintDeviceQt::setFont(const QFont& font) {
    // A font sized in pixels reports −1 points here, which makes fontHeight negative.
    m_fontPointSize = font.pointSize();
    m_painter.setFont(font);
}

void PrintDeviceQt::setFontColour(const QColor& colour) {
    m_painter.setPen(colour);
}

// The size in points is converted at the printer's resolution: 10 points at 1200 dpi give 10 ×
// 1200 / 72 = 166.67, rounded to 167 device units.
int PrintDeviceQt::fontHeight() const {
    // The nominal height of the size in points, not the face's ascent + descent, so the line
    // advance does not depend on which default font the desktop has.
    return static_cast<int>(std::lround(m_fontPointSize * m_printer.logicalDpiY() / 72.0));
}

int PrintDeviceQt::textHeight() const {
    return m_painter.fontMetrics().height();
}

int PrintDeviceQt::textWidth(const QString& text) const {
    return m_painter.fontMetrics().horizontalAdvance(text);
}

int PrintDeviceQt::pageWidth() const {
    return m_printer.width();
}

int PrintDeviceQt::pageHeight() const {
    return m_printer.height();
}

void PrintDeviceQt::drawText(int x, int y, const QString& text) {
    // QPainter places text by its baseline.
    m_painter.drawText(x, y + m_painter.fontMetrics().ascent(), text);
}

void PrintDeviceQt::newPage() {
    // QPrinter::newPage needs an active painter, so this is only valid between beginJob and
    // endJob.
    if (!m_printer.newPage()) {
        throw engine::UserError("The printer could not begin a new page");
    }
}

void PrintDeviceQt::endJob() {
    // Ending the painter finishes the last page and sends the job to the printer.
    if (!m_painter.end()) {
        throw engine::UserError("The printer could not finish the print job");
    }
}

}  // namespace ui
