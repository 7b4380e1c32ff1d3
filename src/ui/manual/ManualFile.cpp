/*
 * Finds the manual file and prepares a QTextDocument made from Markdown for display. nameHeadings
 * names each heading with the anchor headingAnchor derives from its text. anchorPosition then
 * finds the character position of such a name, so a link can jump to it. fitPictures narrows
 * images wider than a given width. The functions share no state, but heading anchors can only be
 * found after nameHeadings has run.
 */
#include "ui/manual/ManualFile.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <map>
#include <utility>
#include <vector>

namespace ui {

ManualSearch findManual(const QString& programDir) {
    const QDir program(programDir);
    const QString docs = QStringLiteral("share/doc/dravelkine");
    ManualSearch search;
    // The install's ../share folder is tried before the build tree's share folder; cleanPath
    // resolves the "..".
    search.folders = {QDir::cleanPath(program.filePath(QStringLiteral("../") + docs)),
                      QDir::cleanPath(program.filePath(docs))};
    for (const QString& folder : search.folders) {
        const QString path = folder + QStringLiteral("/manual.md");
        // The first readable file wins; path stays empty when neither folder has one.
        if (QFileInfo(path).isReadable()) {
            search.path = path;
            break;
        }
    }
    return search;
}

QString headingAnchor(const QString& heading) {
    QString anchor;
    // For example, " Save As Audio! " becomes "save-as-audio": it is trimmed and lowered, spaces
    // become hyphens and "!" is dropped.
    for (const QChar c : heading.trimmed().toLower()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-')) {
            anchor += c;
        } else if (c.isSpace()) {
            anchor += QLatin1Char('-');
        }
    }
    return anchor;
}

void nameHeadings(QTextDocument& document) {
    std::map<QString, int> used;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Skips blocks that are not headings, and empty headings, whose length of 1 is only the
        // block separator.
        if (block.blockFormat().headingLevel() == 0 || block.length() <= 1) continue;
        QString anchor = headingAnchor(block.text());
        // seen counts the earlier uses of this anchor, so a second "Setup" becomes "setup-1" and a
        // third becomes "setup-2".
        const int seen = used[anchor]++;
        if (seen > 0) anchor += QStringLiteral("-%1").arg(seen);
        QTextCursor cursor(block);
        // Selects the whole heading text so that the anchor name covers all of it.
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat name;
        name.setAnchor(true);
        name.setAnchorNames({anchor});
        cursor.mergeCharFormat(name);
    }
}

int anchorPosition(const QTextDocument& document, const QString& name) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorNames().contains(name)) {
                // Returns the start of the first fragment, in document order, that carries the
                // name.
                return it.fragment().position();
            }
        }
    }
    return -1;
}

void fitPictures(QTextDocument& document, int widthPx) {
    std::vector<std::pair<int, QTextImageFormat>> shrunk;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextImageFormat picture = it.fragment().charFormat().toImageFormat();
            // Skips fragments that are not images, and pictures whose width is already set.
            if (!picture.isValid() || picture.width() > 0) continue;
            const QVariant loaded =
                document.resource(QTextDocument::ImageResource, QUrl(picture.name()));
            const QSize size = loaded.typeId() == QMetaType::QPixmap
                                   ? loaded.value<QPixmap>().size()
                                   : loaded.value<QImage>().size();
            // With widthPx 600, a 1200×800 picture becomes 600×400; pictures already narrow enough
            // are left alone.
            if (size.width() <= widthPx) continue;
            picture.setWidth(widthPx);
            picture.setHeight(double(size.height()) * widthPx / size.width());
            // One picture is one character.
            for (int i = 0; i < it.fragment().length(); ++i) {
                shrunk.emplace_back(it.fragment().position() + i, picture);
            }
        }
    }
    // Formats are set only after the scan, since changing them while walking the fragments could
    // split or merge the fragments being iterated.
    for (const auto& [position, picture] : shrunk) {
        QTextCursor cursor(&document);
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(picture);
    }
}

}  // namespace ui
