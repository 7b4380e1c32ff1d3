#include "PrintText.h"

#include <QAbstractTextDocumentLayout>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "PracticeText.h"
#include "PrintDevice.h"
#include "PrintDeviceQt.h"
#include "UserError.h"

namespace ui {

namespace {

const int firstLineY = 400;  ///< below the header [device units]
const int laterPagesY = 0;   ///< pages after the first carry no header [device units]

/// The rule under the header: 63 underscores.
QString rule() {
    return QString(63, QLatin1Char('_'));
}

/// The memo font's size in whole points; a font set in pixels is converted at the widget's
/// resolution (13 pixels at 96 dpi give 10 points).
int memoPointSize(const QPlainTextEdit& memo) {
    const QFont font = memo.font();
    if (font.pointSizeF() > 0) return static_cast<int>(std::lround(font.pointSizeF()));
    return static_cast<int>(std::lround(font.pixelSize() * 72.0 / memo.logicalDpiY()));
}

}  // namespace

QStringList memoLines(const QPlainTextEdit& memo) {
    const QTextDocument* document = memo.document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    QStringList lines;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (!block.next().isValid() && block.length() <= 1) break;  // empty last line
        // The plain-text layout lays a block out on demand only, e.g. when it is painted;
        // asking for its bounding rectangle lays out one that has not been shown yet.
        layout->blockBoundingRect(block);
        const QTextLayout* blockLayout = block.layout();
        const QString text = block.text();
        for (int i = 0; i < blockLayout->lineCount(); ++i) {
            const QTextLine line = blockLayout->lineAt(i);
            lines.append(text.mid(line.textStart(), line.textLength()));
        }
    }
    return lines;
}

void PrintText(PrintDevice& printer, const QPlainTextEdit& memo,
               const std::function<QDate()>& today) {
    if (!printer.hasDefaultPrinter()) {
        throw engine::UserError("There is no default printer currently selected");
    }
    if (!printer.execDialog()) return;

    printer.beginJob();
    printer.setFontPointSize(memoPointSize(memo));
    printer.setFontColour(memo.palette().color(QPalette::Text));

    const auto length = static_cast<std::int32_t>(engine::toCp1252(memo.toPlainText()).size());
    printer.drawText(0, 50, QStringLiteral("Dravelkine "));
    printer.drawText(
        0, 150,
        QStringLiteral("Date : ") + QLocale::system().toString(today(), QLocale::ShortFormat));
    printer.drawText(0, 200, QStringLiteral("Text length (chr): ") + QString::number(length));
    printer.drawText(0, 250, rule());
    printer.drawText(900, 250, rule());

    const QStringList lines = memoLines(memo);
    int y = firstLineY;
    for (const QString& line : lines) {
        printer.drawText(0, y, line);
        y += std::abs(printer.fontHeight());
        if (y >= printer.pageHeight()) {
            printer.newPage();
            y = laterPagesY;
        }
    }
    printer.endJob();
}

void PrintText(const QPlainTextEdit& memo, QWidget* dialogParent) {
    PrintDeviceQt printer(dialogParent);
    PrintText(printer, memo);
}

}  // namespace ui
