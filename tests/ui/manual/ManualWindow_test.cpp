// The "Dravelkine manual" window: where the manual is found, what it shows of it, and where
// its links go.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <map>
#include <set>

#include "ui/manual/ManualWindow.h"

namespace {

// Creates any missing parent folders first, so a test can write a nested path such as
// prefix/share/doc/dravelkine/manual.md into an empty temporary folder. Returns false if making
// the folder, opening the file or writing all the bytes fails, and the callers turn that into a
// failed ASSERT.
bool writeFile(const QString& path, const QByteArray& contents) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// Finds the window's text view by its object name and returns null if no child has that name, so
// every test that dereferences the result relies on the window naming its view "manualText".
QTextBrowser* textOf(const ui::ManualWindow& window) {
    return window.findChild<QTextBrowser*>(QStringLiteral("manualText"));
}

// Every character format of the document, run by run.
template <typename Visit>
void forEachFragment(const QTextDocument& document, Visit visit) {
    // Visits blocks in document order and fragments in order within each block, so anything a
    // visitor collects keeps the order of the text. The numbered-heading check depends on this,
    // because it compares an ordered list of names.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) visit(it.fragment());
    }
}

// A manual long enough to scroll: a link at the top, "Far away" at the bottom.
QByteArray longManual(const QByteArray& link) {
    // The link sits in the first paragraph, so one Tab from the top reaches it. The 200 numbered
    // paragraphs push "Far away" well below the first screen, so a scroll bar value above 0 can
    // only come from moving to it.
    QByteArray manual = "# Top\n\nSee [there](" + link + ").\n\n";
    for (int i = 0; i < 200; ++i) manual += "Line " + QByteArray::number(i) + ".\n\n";
    return manual + "## Far away\n\nThe end.\n";
}

// Key clicks and the focus-widget checks only act as they would for a user once the window is
// active. The EXPECT records a failure but lets the test go on.
void showActive(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
}

TEST(ManualLookup, AnInstallBesideTheProgramComesBeforeTheBuildTreesCopy) {
    enum class Found { Installed, Built, None };
    struct Case {
        const char* name;
        bool installed;  // prefix/share/doc/dravelkine/manual.md, the program in prefix/bin
        bool built;      // prefix/bin/share/doc/dravelkine/manual.md
        Found found;
    };
    const Case cases[] = {
        {"installed only", true, false, Found::Installed},
        {"build copy only", false, true, Found::Built},
        {"both", true, true, Found::Installed},
        {"neither", false, false, Found::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh temporary folder, so no file from an earlier case can satisfy a
        // later one.
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        // The program folder is prefix/bin: the installed copy lies beside it under prefix/share,
        // and the build copy lies inside it.
        const QString program = root.filePath(QStringLiteral("prefix/bin"));
        ASSERT_TRUE(QDir().mkpath(program));
        const QString installed = root.filePath(QStringLiteral("prefix/share/doc/dravelkine"));
        const QString built = program + QStringLiteral("/share/doc/dravelkine");
        if (c.installed) {
            ASSERT_TRUE(writeFile(installed + "/manual.md", "# installed\n"));
        }
        if (c.built) {
            ASSERT_TRUE(writeFile(built + "/manual.md", "# built\n"));
        }

        const ui::ManualSearch search = ui::findManual(program);
        // Both folders are reported in the same order whatever exists, installed first. The "both"
        // case shows that this order is also the order of precedence.
        EXPECT_EQ(search.folders, QStringList({installed, built}));
        // "neither" expects an empty path, which is how a search reports that no manual was found;
        // the window test without a manual passes such an empty path.
        const QString expected = c.found == Found::Installed ? installed + "/manual.md"
                                 : c.found == Found::Built   ? built + "/manual.md"
                                                             : QString();
        EXPECT_EQ(search.path, expected);
    }
}

TEST(ManualLookup, HeadingAnchorsAreTheOnesLinksInMarkdownUse) {
    const std::pair<const char*, const char*> cases[] = {
        {"The main window", "the-main-window"},
        {"Copy check: the History tab", "copy-check-the-history-tab"},
        {"Save as audio...", "save-as-audio"},
        {"F5, F6 and F7", "f5-f6-and-f7"},
        {"  Koch course ", "koch-course"},
        {"dravelkine class-broker", "dravelkine-class-broker"},
        {"Band conditions (noise, fading)", "band-conditions-noise-fading"},
        {"snake_case stays", "snake_case-stays"},
    };
    // The cases cover lower-casing, dropped punctuation, inner spaces turned into hyphens, trimmed
    // outer spaces, and kept hyphens and underscores. For example, "Band conditions (noise,
    // fading)" loses its brackets and comma and becomes "band-conditions-noise-fading".
    for (const auto& [heading, anchor] : cases) {
        EXPECT_EQ(ui::headingAnchor(QString::fromUtf8(heading)), QString::fromLatin1(anchor))
            << heading;
    }
    QTextDocument document;
    document.setMarkdown(QStringLiteral("# Setup\n\ntext\n\n## Setup\n\n## Other\n"));
    // Runs on a document that is already parsed. A repeated heading gets a counter suffix starting
    // at 1, so the second "Setup" becomes "setup-1" and "Other" is left unchanged.
    ui::nameHeadings(document);
    QStringList names;
    forEachFragment(document,
                    [&](const QTextFragment& f) { names += f.charFormat().anchorNames(); });
    EXPECT_EQ(names, QStringList({"setup", "setup-1", "other"}))
        << "a repeated heading is numbered";
}

// The manual of this build, as build/dravelkine finds it.
TEST(ManualWindow, ShowsTheManualWithItsPicturesAndEveryLinkInItLeadsToAHeading) {
    // The build supplies both the source manual's path and the program folder as string macros.
    // The source is read only for its first line, which is then compared with what the window
    // shows of the copy that the search finds.
    QFile source(QStringLiteral(DRAVELKINE_SOURCE_MANUAL));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString firstLine = QString::fromUtf8(source.readLine()).trimmed();
    ASSERT_TRUE(firstLine.startsWith(QLatin1String("# "))) << "the manual starts with its title";

    const ui::ManualSearch search = ui::findManual(QStringLiteral(DRAVELKINE_PROGRAM_DIR));
    ASSERT_FALSE(search.path.isEmpty()) << "the build copies the manual beside the program";
    ui::ManualWindow window(search);
    EXPECT_EQ(window.windowTitle(), "Dravelkine manual");
    const QTextDocument& document = *textOf(window)->document();
    const QTextBlock title = document.begin();
    EXPECT_EQ(title.blockFormat().headingLevel(), 1);
    // mid(2) drops the "# " marker, so the first block must be a level-1 heading whose text is the
    // title line without that marker.
    EXPECT_EQ(title.text(), firstLine.mid(2));

    std::set<QString> anchors;
    std::set<QString> images;
    QStringList links;
    // One pass collects three things: every anchor name a heading carries, the name of every
    // image, and every href starting with '#', which are the links inside the manual.
    forEachFragment(document, [&](const QTextFragment& f) {
        const QTextCharFormat format = f.charFormat();
        for (const QString& name : format.anchorNames()) anchors.insert(name);
        if (format.isImageFormat()) images.insert(format.toImageFormat().name());
        if (format.anchorHref().startsWith(QLatin1Char('#'))) links += format.anchorHref();
    });
    EXPECT_FALSE(images.empty());
    EXPECT_FALSE(links.isEmpty());
    for (const QString& image : images) {
        // The resource may be held as a QPixmap or as a QImage, so both are turned into a QImage
        // before the null test. A null image means that picture's relative path did not resolve.
        const QVariant picture = document.resource(QTextDocument::ImageResource, QUrl(image));
        const QImage loaded = picture.typeId() == QMetaType::QPixmap
                                  ? picture.value<QPixmap>().toImage()
                                  : picture.value<QImage>();
        EXPECT_FALSE(loaded.isNull()) << image.toStdString() << " is not found";
    }
    for (const QString& link : links) {
        // Anchors are kept in a set, so a count of exactly 1 just means the target exists; mid(1)
        // strips the '#'.
        EXPECT_EQ(anchors.count(link.mid(1)), 1u) << link.toStdString() << " leads nowhere";
    }
}

TEST(ManualWindow, APictureWiderThanTheWindowIsShrunkToFitAndKeepsItsShape) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("images")));
    // One picture is wider than the window allows, at a ratio of 8 to 1; the other is small enough
    // to fit.
    const std::pair<const char*, QSize> pictures[] = {{"wide", QSize(1600, 200)},
                                                      {"small", QSize(100, 50)}};
    for (const auto& [name, size] : pictures) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        ASSERT_TRUE(picture.save(folder.filePath(QStringLiteral("images/%1.png").arg(name))));
    }
    const QString path = folder.filePath(QStringLiteral("manual.md"));
    ASSERT_TRUE(writeFile(path, "# Pictures\n\n![a](images/wide.png)\n\n![b](images/small.png)\n"));

    // The search is built by hand: the folders that were looked in, then the path of the manual to
    // show.
    ui::ManualWindow window(ui::ManualSearch{{folder.path()}, path});
    std::map<QString, QSizeF> shown;
    forEachFragment(*textOf(window)->document(), [&](const QTextFragment& f) {
        const QTextImageFormat picture = f.charFormat().toImageFormat();
        // A fragment that is not an image gives an invalid image format, so only pictures are
        // recorded, keyed by their relative name.
        if (picture.isValid()) shown[picture.name()] = QSizeF(picture.width(), picture.height());
    });
    const int width = ui::ManualWindow::kPictureWidthPx;
    // 1600 by 200 is 8 to 1, so at any picture width the shown height must be that width divided
    // by 8.
    EXPECT_EQ(shown["images/wide.png"], QSizeF(width, width / 8.0));
    // A picture that fits gets no size set on its format, so its width and height both read back
    // as 0.
    EXPECT_EQ(shown["images/small.png"], QSizeF(0, 0)) << "a picture that fits keeps its size";
}

TEST(ManualWindow, ALinkInsideScrollsToItsHeadingAndOthersGoToTheDesktop) {
    struct Case {
        const char* link;
        bool scrolls;
        const char* opened;  // relative to the manual's folder; empty: nothing opened
    };
    const Case cases[] = {
        {"#far-away", true, ""},
        {"https://example.org/morse", false, "https://example.org/morse"},
        {"measurements.md", false, "measurements.md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("manual.md"));
        ASSERT_TRUE(writeFile(path, longManual(c.link)));

        ui::ManualWindow window(ui::ManualSearch{{folder.path()}, path});
        QList<QUrl> opened;
        // Replaces the desktop call with a recorder, so no browser opens and the exact URL handed
        // over can be compared.
        window.setLinkOpener([&](const QUrl& url) { opened += url; });
        showActive(window);
        QTextBrowser* text = textOf(window);
        // Tab and Return below only reach the link if the text view already holds the focus when
        // the window is shown.
        ASSERT_EQ(QApplication::focusWidget(), text) << "the manual takes the keys";
        QTest::keyClick(text, Qt::Key_Tab);  // to the link
        QTest::keyClick(text, Qt::Key_Return);

        // Only the link to a heading scrolls; the web link and the file link leave the view at the
        // top.
        EXPECT_EQ(text->verticalScrollBar()->value() > 0, c.scrolls);
        if (c.scrolls) {
            EXPECT_EQ(text->textCursor().block().text().toStdString(), "Far away")
                << "the caret goes to the heading";
        }
        // Following any link must not replace the shown document; its first block must still be
        // the "Top" heading.
        EXPECT_EQ(text->document()->begin().text().toStdString(), "Top") << "the manual stays";
        const QList<QUrl> expected =
            *c.opened
                ? QList<QUrl>{QUrl::fromLocalFile(folder.path() + '/').resolved(QUrl(c.opened))}
                : QList<QUrl>{};
        EXPECT_EQ(opened, expected);
    }
}

TEST(ManualWindow, WithoutAManualSaysWhereItLooked) {
    // The empty path stands for a failed search; the window should then list every folder it
    // searched and the file name it looked for.
    ui::ManualWindow window(ui::ManualSearch{{QStringLiteral("/nowhere/share/doc/dravelkine"),
                                              QStringLiteral("/nowhere/bin/share/doc/dravelkine")},
                                             {}});
    const QString shown = textOf(window)->toPlainText();
    EXPECT_TRUE(shown.contains("not found")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("manual.md"));
    EXPECT_TRUE(shown.contains("/nowhere/share/doc/dravelkine"));
    EXPECT_TRUE(shown.contains("/nowhere/bin/share/doc/dravelkine"));
}

TEST(ManualWindow, CtrlFFindsOnwardsAndBackAroundTheEndsAndSaysWhatIsNotThere) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("manual.md"));
    ASSERT_TRUE(writeFile(path, longManual("#far-away")));
    ui::ManualWindow window(ui::ManualSearch{{folder.path()}, path});
    showActive(window);
    QTextBrowser* text = textOf(window);
    auto* field = window.findChild<QLineEdit*>(QStringLiteral("find"));
    auto* message = window.findChild<QLabel*>(QStringLiteral("findMessage"));
    ASSERT_NE(field, nullptr);
    // The find field exists from the start but stays hidden until Ctrl+F.
    EXPECT_FALSE(field->isVisible());

    QTest::keyClick(text, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(field->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), field);
    // "Line 19" is in lines 19 and 190 to 199.
    QTest::keyClicks(field, QStringLiteral("Line 19"));
    // After a find, the caret's block is the paragraph that holds the match.
    const auto found = [&] { return text->textCursor().block().text(); };
    const std::pair<Qt::KeyboardModifiers, const char*> steps[] = {
        {Qt::NoModifier, "Line 19."},    {Qt::NoModifier, "Line 190."},
        {Qt::ShiftModifier, "Line 19."}, {Qt::ShiftModifier, "Line 199."},
        {Qt::NoModifier, "Line 19."},
    };
    for (const auto& [modifiers, line] : steps) {
        QTest::keyClick(field, Qt::Key_Return, modifiers);
        EXPECT_EQ(found().toStdString(), line);
        // Only the match itself is selected, not the whole paragraph.
        EXPECT_EQ(text->textCursor().selectedText(), "Line 19");
    }
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_GT(text->verticalScrollBar()->value(), 0) << "the place found is shown";
    EXPECT_TRUE(message->text().isEmpty());

    // selectAll makes the next typing replace the earlier search text.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("zebra"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(message->text(), "\"zebra\" is not in the manual.");
    // A failed search leaves the caret and selection where the last match put them.
    EXPECT_EQ(found().toStdString(), "Line 199.") << "the last place found stays";

    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(window.isVisible()) << "the first Escape only leaves the search";
    EXPECT_EQ(QApplication::focusWidget(), text);
    // With the search field hidden, Escape on the text view closes the window.
    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

TEST(ManualWindow, EscapeAndCtrlWClose) {
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Escape), Qt::CTRL | Qt::Key_W}) {
        SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
        // An empty search is enough here, so closing is tested without any manual file.
        ui::ManualWindow window(ui::ManualSearch{});
        showActive(window);
        QTest::keyClick(textOf(window), keys.key(), keys.keyboardModifiers());
        EXPECT_FALSE(window.isVisible());
    }
}

}  // namespace
