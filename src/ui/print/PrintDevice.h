#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace ui {

/// The printer and its print dialog, as PrintText drives them. Coordinates are the chosen
/// printer's device units (dots), origin at the top-left corner of the printable area, y
/// downwards. A print job lives from beginJob to endJob inside one call of PrintText.
/// UI thread only.
class PrintDevice {
public:
    virtual ~PrintDevice() = default;

    /// Whether the system has a default printer.
    virtual bool hasDefaultPrinter() const = 0;
    /// Shows the modal print dialog (no page range, no selection, no printing to a file).
    /// True when the user confirms; the job then goes to the printer chosen there.
    virtual bool execDialog() = 0;
    /// Starts a job named title (spoolers and PDF printers name the file after it) and opens
    /// its first page.
    virtual void beginJob(const QString& title) = 0;
    /// The printer font: font's face and style at its size in points.
    virtual void setFont(const QFont& font) = 0;
    virtual void setFontColour(const QColor& colour) = 0;
    /// The printer font's height [device units]: its size in points at the printer's
    /// vertical resolution. It may be negative; only its size counts.
    virtual int fontHeight() const = 0;
    /// How far a drawn text reaches below its top [device units]: the face's ascent and
    /// descent, a little more than the font's height for most faces.
    virtual int textHeight() const = 0;
    /// The width text takes in the printer font [device units].
    virtual int textWidth(const QString& text) const = 0;
    /// Width and height of the printable area [device units].
    virtual int pageWidth() const = 0;
    virtual int pageHeight() const = 0;
    /// Draws text in the printer font with the text's top-left corner at (x, y).
    virtual void drawText(int x, int y, const QString& text) = 0;
    /// Ends the current page and opens the next.
    virtual void newPage() = 0;
    /// Ends the last page and sends the job to the printer.
    virtual void endJob() = 0;
};

}  // namespace ui
