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

/// Prints the practice text memo holds on printer: a header with the product name, the
/// date, the text's length in characters (a line break counting two) and a rule, then
/// memoLines(memo) from y = 400 over as many pages as they need, in memo's font size and text
/// colour. Everything is read from memo and today after the dialog has closed.
/// Throws engine::UserError before any dialog when there is no default printer; printer
/// failures pass through. Returns without printing when the dialog is cancelled.
/// UI thread only.
void PrintText(PrintDevice& printer, const QPlainTextEdit& memo,
               const std::function<QDate()>& today = &QDate::currentDate);

/// PrintText on the system's printers, with the dialog owned by dialogParent.
void PrintText(const QPlainTextEdit& memo, QWidget* dialogParent);

}  // namespace ui
