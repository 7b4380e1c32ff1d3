/*
 * Connects a Qt QPrinter and one QPainter to the print steps that PrintText drives. execDialog
 * lets the learner pick a printer and writes the choice into m_printer. beginJob opens the painter
 * on that printer. The font, colour, drawText and newPage calls then work on that painter, and
 * endJob closes it. Each printer step that reports failure throws engine::UserError, so a job that
 * has begun ends either through endJob or through that exception.
 */
#include "PrintDeviceQt.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <cmath>

#include "UserError.h"

namespace ui {

PrintDeviceQt::PrintDeviceQt(QWidget* dialogParent) : m_dialogParent(dialogParent) {}

bool PrintDeviceQt::hasDefaultPrinter() const {
    return !QPrinterInfo::defaultPrinter().isNull();
}

bool PrintDeviceQt::execDialog() {
    // The dialog writes the chosen printer and its settings straight into m_printer, which
    // beginJob then opens.
    QPrintDialog dialog(&m_printer, m_dialogParent);
    // With these options off, the dialog offers no page range, selection, current page or print to
    // file, so only the whole text goes to a printer.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    return dialog.exec() == QDialog::Accepted;
}

void PrintDeviceQt::beginJob() {
    m_printer.setDocName(QString());
    // The painter must be active before the font, pen or drawText calls can take effect, so a
    // failed start stops the job here.
    if (!m_painter.begin(&m_printer)) {
        throw engine::UserError("The printer could not start the print job");
    }
}

void PrintDeviceQt::setFontPointSize(int pointSize) {
    // Kept so that fontHeight can derive the line advance from the size set here.
    m_fontPointSize = pointSize;
    QFont font = QApplication::font();
    font.setPointSize(pointSize);
    m_painter.setFont(font);
}

void PrintDeviceQt::setFontColour(const QColor& colour) {
    m_painter.setPen(colour);
}

// For example, 10 points on a printer at 600 dpi give lround(10 × 600 / 72) = 83 device units per
// line.
int PrintDeviceQt::fontHeight() const {
    // The nominal height of the size in points, not the face's ascent + descent, so the line
    // advance does not depend on which default font the desktop has.
    return static_cast<int>(std::lround(m_fontPointSize * m_printer.logicalDpiY() / 72.0));
}

int PrintDeviceQt::pageHeight() const {
    return m_printer.height();
}

// Here y is the top of the line, so the ascent moves it down to the baseline; with an ascent of
// 70, a line at y 400 is drawn at baseline 470.
void PrintDeviceQt::drawText(int x, int y, const QString& text) {
    // QPainter places text by its baseline.
    m_painter.drawText(x, y + m_painter.fontMetrics().ascent(), text);
}

void PrintDeviceQt::newPage() {
    if (!m_printer.newPage()) {
        throw engine::UserError("The printer could not begin a new page");
    }
}

void PrintDeviceQt::endJob() {
    // Ending the painter finishes the job on the printer, so a failure here is reported as a
    // failed job.
    if (!m_painter.end()) {
        throw engine::UserError("The printer could not finish the print job");
    }
}

}  // namespace ui
