#pragma once

#include <QTextDocument>
#include <QUrl>
#include <QWidget>
#include <functional>

#include "ui/manual/ManualFile.h"

class QLabel;
class QLineEdit;
class QMenu;
class QTextBrowser;

namespace ui {

class TrainingCoordinator;

/// The "Dravelkine manual" window: docs/manual.md as installed, with its pictures. A link to a
/// place in the manual scrolls there; any other link goes to the desktop's own program.
/// Ctrl+F searches it (Return: the next place, Shift+Return: the one before); Escape leaves the
/// search, or closes the window, as Ctrl+W does. Not modal. UI thread only.
class ManualWindow : public QWidget {
public:
    /// Its name among the training windows, and its objectName.
    static constexpr const char* kWindowName = "ManualWindow";
    /// Pictures wider than this [px] are shown shrunk to it, within the window's first width.
    static constexpr int kPictureWidthPx = 760;

    /// Opens a link that leaves the manual; QDesktopServices::openUrl unless a test sets one.
    using LinkOpener = std::function<void(const QUrl&)>;

    /// Shows the manual search found, or where it was looked for.
    explicit ManualWindow(const ManualSearch& search, QWidget* parent = nullptr);

    /// Replaces what opens links that leave the manual.
    void setLinkOpener(LinkOpener opener) { m_openLink = std::move(opener); }

private:
    void showManual(const QString& path);
    void showMissing(const QStringList& folders);
    void followLink(const QUrl& link);
    void findText(QTextDocument::FindFlags direction);

    QTextBrowser* m_text;   ///< the manual, read only
    QWidget* m_findBar;     ///< the search's row, shown by Ctrl+F
    QLineEdit* m_find;      ///< "Find:"
    QLabel* m_findMessage;  ///< that the text searched for is not in the manual
    QUrl m_folder;          ///< the manual's folder, which its relative links start from
    LinkOpener m_openLink;
};

/// Adds "Manual" (F1, from every window of the program) to menu; the window shows the manual
/// found beside the running program.
void addManualWindow(TrainingCoordinator& training, QMenu& menu);

}  // namespace ui
