/*
 * Draws a command transcript as a terminal window would show it. The transcript is split into
 * lines, trailing lines that show nothing are dropped, and each line is reduced to the text after
 * its last carriage return, with each tab as eight spaces. The picture's width comes from font
 * metrics: the wider of 80 columns and the longest line, plus margins. Its height is one line
 * height per line, plus margins. Lines that start with "$ " get a green prompt; everything else is
 * drawn in the output colour.
 */
#include "TerminalPicture.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace tour {
namespace {

constexpr int kMarginPx = 14;
constexpr int kColumns = 80;

// What a terminal leaves of line: the text after its last carriage return, tabs as spaces.
QString shownLine(QString line) {
    while (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    // lastIndexOf gives -1 when there is no carriage return, so mid(0) keeps the whole line;
    // "abc\rxy" becomes "xy".
    line = line.mid(line.lastIndexOf(QLatin1Char('\r')) + 1);
    line.replace(QLatin1Char('\t'), QStringLiteral("        "));
    return line;
}

}  // namespace

QImage terminalPicture(const QString& transcript) {
    QStringList lines = transcript.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && shownLine(lines.last()).isEmpty()) lines.removeLast();
    for (QString& line : lines) line = shownLine(line);

    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(14);
    const QFontMetrics metrics(font);
    const QFontMetricsF exact(font);
    // The width of 80 'M's is the minimum; a wider line widens the picture.
    qreal textWidth = kColumns * exact.horizontalAdvance(QLatin1Char('M'));
    for (const QString& line : lines)
        textWidth = std::max(textWidth, exact.horizontalAdvance(line));
    const int lineHeight = metrics.lineSpacing();
    const int width = 2 * kMarginPx + static_cast<int>(std::ceil(textWidth));
    // There is at least one line height, so an empty transcript still gives a picture.
    const int height = 2 * kMarginPx + std::max(1, static_cast<int>(lines.size())) * lineHeight;

    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x1e, 0x1e, 0x1e));
    QPainter painter(&image);
    painter.setFont(font);
    const QColor output(0xd4, 0xd4, 0xd4);
    const QColor prompt(0x6a, 0xc9, 0x5a);
    // drawText takes the baseline, so the first line sits one ascent below the top margin.
    int y = kMarginPx + metrics.ascent();
    for (const QString& line : lines) {
        int x = kMarginPx;
        QString rest = line;
        if (line.startsWith(QLatin1String("$ "))) {
            painter.setPen(prompt);
            painter.drawText(x, y, QStringLiteral("$"));
            // "$ " is measured as a whole, so the space stays between the prompt and the command.
            x += metrics.horizontalAdvance(QStringLiteral("$ "));
            rest = line.mid(2);
        }
        painter.setPen(output);
        painter.drawText(x, y, rest);
        y += lineHeight;
    }
    return image;
}

}  // namespace tour
