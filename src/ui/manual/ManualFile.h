#pragma once

#include <QString>
#include <QStringList>

class QTextDocument;

namespace ui {

/// Where the manual was looked for, and where it was found.
struct ManualSearch {
    QStringList folders;  ///< the folders tried, in the order tried
    QString path;         ///< manual.md in the first folder that has it; empty: none has
};

/// Looks for manual.md beside the program in programDir: first in an install's
/// ../share/doc/dravelkine (whatever its prefix), then in the copy the build tree keeps in
/// share/doc/dravelkine. Any thread.
ManualSearch findManual(const QString& programDir);

/// The anchor a link inside a Markdown file uses for a heading, as the common hosting sites
/// make it: lower case, blanks to hyphens, other punctuation dropped.
QString headingAnchor(const QString& heading);

/// Names every heading of document with its anchor (headingAnchor; a repeated one gets -1,
/// -2, ...), so that links to "#anchor" find it. Markdown leaves headings unnamed. Any
/// thread that owns document.
void nameHeadings(QTextDocument& document);

/// Where in document the anchor name is; -1: nowhere. Thread of document.
int anchorPosition(const QTextDocument& document, const QString& name);

/// Shrinks every picture of document wider than widthPx to that width, keeping its shape.
/// The pictures are loaded through the document's resources. Thread of document.
void fitPictures(QTextDocument& document, int widthPx);

}  // namespace ui
