#pragma once

#include <QDate>
#include <QStringList>
#include <functional>

class QPlainTextEdit;
class QWidget;

namespace ui {

class PrintDevice;

/// The lines of memo as it shows them: every block's laid-out lines, wrapped by the widget's
/// current width, font and wrap mode, each with the text it shows (a wrapped line keeps the
/// space it broke at). The empty line after a final line break is left out, so an empty
/// text has no lines. Lays out blocks that have not been shown yet. UI thread only.
QStringList memoLines(const QPlainTextEdit& memo);

/// line cut into pieces whose shown width, measured by measure, is at most width: after the
/// last blank that fits (the blank stays with the piece before), or inside a word that is
/// wider than width on its own. A line that fits is one piece; an empty line is one empty
/// piece.
QStringList fitToWidth(const QString& line, int width,
                       const std::function<int(const QString&)>& measure);

/// Prints the practice text memo holds on printer, as a job titled "Dravelkine - practice
/// text": a header with the product name, the date, the text's length in characters (a line
/// break counting two) and a rule, each at its own position (50, 150, 200, 250) or one font
/// height below the item above, whichever is lower; then memoLines(memo), cut further to the
/// printable width, from y = 400 (or a line below the rule) over as many pages as they need,
/// in memo's face, font size and text colour. A line that would reach past the bottom of a
/// page begins the next one. Everything is read from memo and today after the dialog has
/// closed.
/// Throws engine::UserError before any dialog when there is no default printer; printer
/// failures pass through. Returns without printing when the dialog is cancelled.
/// UI thread only.
void PrintText(PrintDevice& printer, const QPlainTextEdit& memo,
               const std::function<QDate()>& today = &QDate::currentDate);

/// PrintText on the system's printers, with the dialog owned by dialogParent.
void PrintText(const QPlainTextEdit& memo, QWidget* dialogParent);

}  // namespace ui
