#include "ui/print/PrintText.h"

#include <QAbstractTextDocumentLayout>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/PracticeText.h"
#include "engine/UserError.h"
#include "toolkit/TextArea.h"
#include "ui/print/PrintDevice.h"
#include "ui/print/PrintDeviceQt.h"

namespace ui {

namespace {

const int firstLineY = 400;  ///< below the header [device units]
const int laterPagesY = 0;   ///< pages after the first carry no header [device units]

/// The rule under the header: 63 underscores, or as many as fit between x and the right
/// edge of the printable area.
QString rule(const PrintDevice& printer, int x) {
    QString underscores(63, QLatin1Char('_'));
    while (underscores.size() > 1 && x + printer.textWidth(underscores) > printer.pageWidth()) {
        underscores.chop(1);
    }
    return underscores;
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

QStringList fitToWidth(const QString& line, int width,
                       const std::function<int(const QString&)>& measure) {
    QStringList pieces;
    QString rest = line;
    const auto shownWidth = [&](qsizetype length) {
        // Blanks at the end of a piece take no room on paper.
        QString head = rest.left(length);
        while (head.endsWith(u' ')) head.chop(1);
        return measure(head);
    };
    while (rest.size() > 1 && shownWidth(rest.size()) > width) {
        // The longest head that fits; measuring grows with the length, so halve the range.
        qsizetype fits = 1;
        for (qsizetype upper = rest.size() - 1; fits < upper;) {
            const qsizetype middle = (fits + upper + 1) / 2;
            if (shownWidth(middle) <= width) {
                fits = middle;
            } else {
                upper = middle - 1;
            }
        }
        // Break after the last blank within it, as the text area does; a word longer than the
        // whole width breaks where the width ends.
        const qsizetype blank = rest.lastIndexOf(u' ', fits);
        const qsizetype cut = blank >= 0 ? blank + 1 : fits;
        pieces.append(rest.left(cut));
        rest = rest.mid(cut);
    }
    pieces.append(rest);
    return pieces;
}

void PrintText(PrintDevice& printer, const QPlainTextEdit& memo,
               const std::function<QDate()>& today) {
    if (!printer.hasDefaultPrinter()) {
        throw engine::UserError("There is no default printer currently selected");
    }
    if (!printer.execDialog()) return;

    printer.beginJob(QStringLiteral("Dravelkine - practice text"));
    QFont font = memo.font();
    font.setPointSize(memoPointSize(memo));
    printer.setFont(font);
    printer.setFontColour(memo.palette().color(QPalette::Text));
    const int lineHeight = std::abs(printer.fontHeight());

    // Each item stands at its own position or a line below the one above, whichever is
    // lower: at high resolutions the positions alone would print the items over each other.
    // The practice text splits long paragraphs into blocks that are no line breaks.
    const auto* area = qobject_cast<const toolkit::TextArea*>(&memo);
    const QString text = area != nullptr ? area->text() : memo.toPlainText();
    const auto length = static_cast<std::int32_t>(engine::toCp1252(text).size());
    int y = 50;
    printer.drawText(0, y, QStringLiteral("Dravelkine "));
    y = std::max(150, y + lineHeight);
    printer.drawText(
        0, y,
        QStringLiteral("Date : ") + QLocale::system().toString(today(), QLocale::ShortFormat));
    y = std::max(200, y + lineHeight);
    printer.drawText(0, y, QStringLiteral("Text length (chr): ") + QString::number(length));
    y = std::max(250, y + lineHeight);
    for (const int x : {0, 900}) printer.drawText(x, y, rule(printer, x));
    y = std::max(firstLineY, y + lineHeight);

    const auto measure = [&printer](const QString& text) { return printer.textWidth(text); };
    const QStringList memoShown = memoLines(memo);
    for (const QString& memoLine : memoShown) {
        for (const QString& line : fitToWidth(memoLine, printer.pageWidth(), measure)) {
            // A line that would reach past the bottom starts the next page instead.
            if (y > laterPagesY && y + printer.textHeight() > printer.pageHeight()) {
                printer.newPage();
                y = laterPagesY;
            }
            printer.drawText(0, y, line);
            y += lineHeight;
            if (y >= printer.pageHeight()) {
                printer.newPage();
                y = laterPagesY;
            }
        }
    }
    printer.endJob();
}

void PrintText(const QPlainTextEdit& memo, QWidget* dialogParent) {
    PrintDeviceQt printer(dialogParent);
    PrintText(printer, memo);
}

}  // namespace ui
