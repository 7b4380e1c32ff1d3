/*
 * Shows the manual in a read-only text browser with a hidden find row under it. The constructor
 * builds both, wires the shortcuts, and then either loads the Markdown file the search found or
 * lists the folders it looked in. Links clicked in the browser come to followLink: a bare
 * "#fragment" link moves the caret and scrolls inside the document, and any other link is resolved
 * against the folder that showManual stored and passed to m_openLink. findText searches from the
 * caret and wraps once to the other end, reporting in m_findMessage when nothing matches.
 * addManualWindow registers a factory for the window with the training coordinator and binds F1 to
 * its menu item.
 */
#include "ui/manual/ManualWindow.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

#include "toolkit/Accessibility.h"
#include "toolkit/Placing.h"
#include "ui/training/TrainingCoordinator.h"

namespace ui {

ManualWindow::ManualWindow(const ManualSearch& search, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_openLink([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    setWindowTitle(QStringLiteral("Dravelkine manual"));
    setObjectName(QLatin1String(kWindowName));
    setAccessibleName(QStringLiteral("Dravelkine manual"));
    toolkit::readAsWindow(this);

    m_text = toolkit::named(new QTextBrowser, "manualText", QStringLiteral("Manual"));
    // Links are followed here: QTextBrowser would load any other file into itself.
    m_text->setOpenLinks(false);
    // Keyboard selection is added to the browser flags so the window has a caret that followLink
    // and findText can place and keyboard reading can follow.
    m_text->setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    connect(m_text, &QTextBrowser::anchorClicked, this, &ManualWindow::followLink);

    m_findBar = toolkit::named(new QWidget, "findBar");
    m_find = toolkit::named(new QLineEdit, "find", QStringLiteral("Find:"));
    auto* findLabel = toolkit::named(new QLabel(QStringLiteral("Find:")), "findLabel");
    findLabel->setBuddy(m_find);
    m_findMessage = toolkit::named(new QLabel, "findMessage", QStringLiteral("Search"));
    toolkit::readShownText(m_findMessage, QAccessible::Notification);
    auto* findRow = new QHBoxLayout(m_findBar);
    findRow->setContentsMargins(6, 0, 6, 6);
    findRow->addWidget(findLabel);
    findRow->addWidget(m_find, 1);
    findRow->addWidget(m_findMessage, 1);
    m_findBar->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_findBar);
    setFocusProxy(m_text);
    resize(820, 760);

    // Ctrl+F reopens the row with the previous text selected, so typing replaces it and Return
    // repeats it.
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
        m_findBar->show();
        m_find->setFocus();
        m_find->selectAll();
    });
    // Empty flags search forward from the caret.
    connect(m_find, &QLineEdit::returnPressed, this, [this] { findText({}); });
    auto* back = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Return), m_find);
    // WidgetShortcut limits Shift+Return to when the find field has focus, so it does nothing in
    // the text itself.
    back->setContext(Qt::WidgetShortcut);
    connect(back, &QShortcut::activated, this, [this] { findText(QTextDocument::FindBackward); });
    // Escape first leaves the search, then closes.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, [this] {
        if (m_findBar->isVisible()) {
            m_findBar->hide();
            m_text->setFocus();
        } else {
            close();
        }
    });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this), &QShortcut::activated, this,
            &QWidget::close);

    // An empty path means the search found no manual.md.
    if (search.path.isEmpty()) {
        showMissing(search.folders);
    } else {
        showManual(search.path);
    }
    m_text->document()->setDocumentMargin(12);
}

void ManualWindow::showManual(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // When the file exists but cannot be opened, its own folder is listed as the only place
        // looked in.
        showMissing({QFileInfo(path).absolutePath()});
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    m_folder = QUrl::fromLocalFile(folder + QLatin1Char('/'));
    // Pictures are named from the manual's folder (images/...).
    m_text->setSearchPaths({folder});
    m_text->setMarkdown(QString::fromUtf8(file.readAll()));
    nameHeadings(*m_text->document());
    fitPictures(*m_text->document(), kPictureWidthPx);
}

void ManualWindow::showMissing(const QStringList& folders) {
    QString text =
        QStringLiteral("The manual was not found. It is the file manual.md, looked for in:\n\n");
    for (const QString& folder : folders) text += QStringLiteral("- ") + folder + QLatin1Char('\n');
    m_text->setPlainText(text);
}

void ManualWindow::findText(QTextDocument::FindFlags direction) {
    const QString wanted = m_find->text();
    if (wanted.isEmpty()) return;
    // Past the last one it starts again from the other end.
    if (!m_text->find(wanted, direction)) {
        QTextCursor from(m_text->document());
        if (direction & QTextDocument::FindBackward) from.movePosition(QTextCursor::End);
        // The caret is saved so that a text found nowhere leaves the caret and the view where they
        // were.
        const QTextCursor cursor = m_text->textCursor();
        m_text->setTextCursor(from);
        if (!m_text->find(wanted, direction)) {
            m_text->setTextCursor(cursor);
            toolkit::showText(m_findMessage,
                              QStringLiteral("\"%1\" is not in the manual.").arg(wanted));
            return;
        }
    }
    // A successful search clears any earlier "not in the manual" message.
    toolkit::showText(m_findMessage, QString());
}

void ManualWindow::followLink(const QUrl& link) {
    // Only a link like "#section" stays inside: relative, no path, with a fragment. A link such as
    // "other.md#x" has a path and goes to the opener.
    if (link.isRelative() && link.path().isEmpty() && link.hasFragment()) {
        // The caret goes along, so that reading on (and a screen reader) starts there.
        const int place = anchorPosition(*m_text->document(), link.fragment());
        // A negative place means no anchor with that name was found; the view is still asked to
        // scroll, and the caret stays put.
        if (place >= 0) {
            QTextCursor cursor(m_text->document());
            cursor.setPosition(place);
            m_text->setTextCursor(cursor);
        }
        m_text->scrollToAnchor(link.fragment());
    } else if (m_openLink) {
        // Relative links are taken from the manual's folder; absolute URLs come through resolved
        // unchanged.
        m_openLink(m_folder.resolved(link));
    }
}

void addManualWindow(TrainingCoordinator& training, QMenu& menu) {
    QAction* item = training.addWindow(
        menu, "Manual1", QStringLiteral("Manual"), ManualWindow::kWindowName,
        [](TrainingCoordinator&) {
            // Each time the window is created, the manual is looked for again from the running
            // program's folder.
            return new ManualWindow(findManual(QApplication::applicationDirPath()));
        });
    item->setShortcut(QKeySequence(Qt::Key_F1));
    // ApplicationShortcut makes F1 work from any window of the program, not only the one holding
    // the menu.
    item->setShortcutContext(Qt::ApplicationShortcut);
}

}  // namespace ui
