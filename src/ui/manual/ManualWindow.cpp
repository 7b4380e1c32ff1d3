#include "ManualWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "Accessibility.h"
#include "Placing.h"
#include "TrainingCoordinator.h"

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
    m_text->setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    connect(m_text, &QTextBrowser::anchorClicked, this, &ManualWindow::followLink);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
    setFocusProxy(m_text);
    resize(820, 760);

    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* close = new QShortcut(keys, this);
        connect(close, &QShortcut::activated, this, &QWidget::close);
    }

    if (search.path.isEmpty()) {
        showMissing(search.folders);
    } else {
        showManual(search.path);
    }
}

void ManualWindow::showManual(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showMissing({QFileInfo(path).absolutePath()});
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    m_folder = QUrl::fromLocalFile(folder + QLatin1Char('/'));
    // Pictures are named from the manual's folder (images/...).
    m_text->setSearchPaths({folder});
    m_text->setMarkdown(QString::fromUtf8(file.readAll()));
    nameHeadings(*m_text->document());
}

void ManualWindow::showMissing(const QStringList& folders) {
    QString text =
        QStringLiteral("The manual was not found. It is the file manual.md, looked for in:\n\n");
    for (const QString& folder : folders) text += QStringLiteral("- ") + folder + QLatin1Char('\n');
    m_text->setPlainText(text);
}

void ManualWindow::followLink(const QUrl& link) {
    if (link.isRelative() && link.path().isEmpty() && link.hasFragment()) {
        m_text->scrollToAnchor(link.fragment());
    } else if (m_openLink) {
        m_openLink(m_folder.resolved(link));
    }
}

void addManualWindow(TrainingCoordinator& training, QMenu& menu) {
    QAction* item = training.addWindow(
        menu, "Manual1", QStringLiteral("Manual"), ManualWindow::kWindowName,
        [](TrainingCoordinator&) {
            return new ManualWindow(findManual(QCoreApplication::applicationDirPath()));
        });
    item->setShortcut(QKeySequence(Qt::Key_F1));
    item->setShortcutContext(Qt::ApplicationShortcut);
}

}  // namespace ui
