#pragma once

#include <QAccessible>

class QLabel;
class QString;
class QWidget;

namespace toolkit {

/// Installs, once, what screen readers are told about the toolkit's controls: a Label or
/// Panel as static text whose text and value are the caption it shows; a TrackBar as a
/// slider whose value is its amount in percent; a TextArea as editable text that reads its
/// paragraphs whole. Only the program's own classes and the widgets marked below are
/// answered for: Qt's own (menus, dialogs) keep Qt's interfaces. The toolkit's controls call
/// it. UI thread only.
void installAccessibility();

/// Makes window, a window class built straight on QWidget, read as a window (frame) rather
/// than a filler. Call before it is first shown. UI thread only.
void readAsWindow(QWidget* window);

/// Makes view, a chart drawn on a graphics view, read as a chart (by its accessible name and
/// description) rather than as a scrolled filler. UI thread only.
void readAsChart(QWidget* view);

/// Makes label read the text it shows, whatever its accessible name: as its value, through
/// the text interface and, while it has a name of its own and no description, as its
/// description; with no name of its own the text is its name. role is what it reads as
/// (QAccessible::Notification for a line that reports an outcome). Call before it is first
/// shown; change its text with showText. UI thread only.
void readShownText(QLabel* label, QAccessible::Role role = QAccessible::StaticText);

/// Shows text on a label marked with readShownText and tells screen readers that its
/// name, description and text changed. UI thread only.
void showText(QLabel* label, const QString& text);

}  // namespace toolkit
