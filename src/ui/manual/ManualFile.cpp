#include "ManualFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <map>

namespace ui {

ManualSearch findManual(const QString& programDir) {
    const QDir program(programDir);
    const QString docs = QStringLiteral("share/doc/dravelkine");
    ManualSearch search;
    search.folders = {QDir::cleanPath(program.filePath(QStringLiteral("../") + docs)),
                      QDir::cleanPath(program.filePath(docs))};
    for (const QString& folder : search.folders) {
        const QString path = folder + QStringLiteral("/manual.md");
        if (QFileInfo(path).isReadable()) {
            search.path = path;
            break;
        }
    }
    return search;
}

QString headingAnchor(const QString& heading) {
    QString anchor;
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
        if (block.blockFormat().headingLevel() == 0 || block.length() <= 1) continue;
        QString anchor = headingAnchor(block.text());
        const int seen = used[anchor]++;
        if (seen > 0) anchor += QStringLiteral("-%1").arg(seen);
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat name;
        name.setAnchor(true);
        name.setAnchorNames({anchor});
        cursor.mergeCharFormat(name);
    }
}

}  // namespace ui
