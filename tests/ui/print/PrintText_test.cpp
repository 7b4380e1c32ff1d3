/*
 * Checks how the practice text area is printed. A recording printer stands in for the device and
 * keeps each call, and each drawn string with its page, place, face, size and colour, so the tests
 * can compare header placement, line cutting, page breaks, dialog handling and the missing-printer
 * error against dot positions worked out by hand. memoLines and fitToWidth are tested directly
 * against a shown QPlainTextEdit. A subclass of the Qt device writes real PDF files, which are
 * checked for their page count and, when pdftotext is installed, for every word lying inside the
 * printable area.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetrics>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/UserError.h"
#include "ui/print/PrintDevice.h"
#include "ui/print/PrintDeviceQt.h"
#include "ui/print/PrintText.h"

namespace {

/// A printer that records what would have been printed, page by page.
class RecordingPrintDevice : public ui::PrintDevice {
public:
    // One drawText call, stamped with the page count and the font and colour state in force when
    // it was drawn.
    struct Drawn {
        int page;  ///< 1-based
        int x;
        int y;
        QString text;
        int pointSize;
        QColor colour;
        QString family;
    };

    // Tests turn these off to reach the missing-printer error and the cancelled dialog.
    bool defaultPrinter = true;
    bool confirm = true;
    // Feeds fontHeight: 10 points at 600 dpi is lround(83.33) = 83 dots, the line step used
    // throughout the expected positions.
    int dpi = 600;                          ///< vertical resolution [dots per inch]
    int pageHeightDots = 6600;              ///< printable height [dots]
    int pageWidthDots = 4800;               ///< printable width [dots]
    std::function<void()> whileDialogOpen;  ///< what happens while the user chooses

    QStringList calls;  ///< "dialog", "begin", "newPage", "end"
    QString title;      ///< of the job
    std::vector<Drawn> drawn;
    int pages = 0;

    bool hasDefaultPrinter() const override { return defaultPrinter; }
    // Runs the test's hook before returning, so a test can change the text area while the dialog
    // is "open" and see whether printing reads it afterwards.
    bool execDialog() override {
        calls << "dialog";
        if (whileDialogOpen) whileDialogOpen();
        return confirm;
    }
    // Starting pages at 1 puts everything drawn before the first newPage on page 1, so pages ends
    // as one more than the number of newPage calls.
    void beginJob(const QString& jobTitle) override {
        calls << "begin";
        title = jobTitle;
        m_inJob = true;
        pages = 1;
    }
    void setFont(const QFont& font) override {
        m_pointSize = font.pointSize();
        m_family = font.family();
    }
    void setFontColour(const QColor& colour) override { m_colour = colour; }
    // Negative, as a font sized in points reports its height.
    int fontHeight() const override {
        // For 10 points: 300 dpi gives lround(41.67) = 42, 600 gives 83 and 1200 gives
        // lround(166.67) = 167.
        return -static_cast<int>(std::lround(m_pointSize * dpi / 72.0));
    }
    int textHeight() const override { return std::abs(fontHeight()); }
    /// Every character half the font's height wide.
    int textWidth(const QString& text) const override {
        // The product is divided afterwards, so 83-dot text gives 48 characters = 1992 dots and 49
        // characters = 2033 dots: 48 fit in a width of 2000.
        return static_cast<int>(text.size()) * textHeight() / 2;
    }
    int pageWidth() const override { return pageWidthDots; }
    int pageHeight() const override { return pageHeightDots; }
    void drawText(int x, int y, const QString& text) override {
        // A draw outside beginJob/endJob fails the test rather than being silently recorded.
        EXPECT_TRUE(m_inJob) << "drawn outside a job: " << text.toStdString();
        drawn.push_back({pages, x, y, text, m_pointSize, m_colour, m_family});
    }
    void newPage() override {
        EXPECT_TRUE(m_inJob);
        calls << "newPage";
        ++pages;
    }
    void endJob() override {
        EXPECT_TRUE(m_inJob);
        calls << "end";
        m_inJob = false;
    }

    // Keeps the drawing order, so front() and back() are the first and last item on that page.
    std::vector<Drawn> onPage(int page) const {
        std::vector<Drawn> result;
        for (const Drawn& d : drawn) {
            if (d.page == page) result.push_back(d);
        }
        return result;
    }

private:
    // Set only between beginJob and endJob; drawText, newPage and endJob check it.
    bool m_inJob = false;
    int m_pointSize = 0;
    QColor m_colour;
    QString m_family;
};

// A fixed day passed to PrintText as its clock, so the header's date can be compared exactly.
const QDate printDay(2024, 3, 9);
QDate fixedToday() {
    return printDay;
}

/// A text area like the practice text: 680 x 193, a 13-pixel font, shown so it has its width.
std::unique_ptr<QPlainTextEdit> makeMemo(const QString& text = {}) {
    auto memo = std::make_unique<QPlainTextEdit>();
    QFont font = memo->font();
    // 13 pixels at the 96 dpi this test requires is 9.75 points; the tests expect the printer to
    // be handed 10 points.
    font.setPixelSize(13);
    memo->setFont(font);
    memo->resize(680, 193);
    memo->setPlainText(text);
    // The viewport only gets its real width once the widget is shown, and memoLines wraps to that
    // width.
    memo->show();
    return memo;
}

/// n lines "line1" ... "lineN", each ended by a line break.
QString numberedLines(int n) {
    QString text;
    // Every line ends with a break, so the text ends with an empty block, which memoLines drops.
    for (int i = 1; i <= n; ++i) text += QStringLiteral("line%1\n").arg(i);
    return text;
}

/// Like the "a - z" generator's output: groups of five and a space, on one line.
QString groupsOfFive(int groups) {
    QString text;
    for (int i = 0; i < groups; ++i) {
        // Group 0 is "adgjm", the first word searched for in the PDF test; each group plus its
        // blank is six characters, so 500 groups are 3000 characters.
        for (int c = 0; c < 5; ++c) text += QChar(u'a' + (i * 7 + c * 3) % 26);
        text += u' ';
    }
    return text;
}

// --- memoLines ---

TEST(MemoLines, EndsEveryBlock_AndDropsOnlyTheEmptyLastLine) {
    struct Case {
        QString text;
        QStringList lines;
    };
    // Every block becomes one line, including empty ones; only the empty block after a final break
    // is dropped, so "\n" gives one empty line and "" gives none.
    const Case cases[] = {
        {"", {}},
        {"\n", {""}},
        {"ab", {"ab"}},
        {"ab\ncd\n", {"ab", "cd"}},
        {"ab\n\n", {"ab", ""}},
        {"\nab", {"", "ab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        auto memo = makeMemo(c.text);
        EXPECT_EQ(ui::memoLines(*memo), c.lines);
    }
}

TEST(MemoLines, WrapsLongLineAtSpaces_WithinTheViewportWidth) {
    const QString text = groupsOfFive(500);
    auto memo = makeMemo(text);

    const QStringList lines = ui::memoLines(*memo);

    ASSERT_GT(lines.size(), 10);
    // Joining with nothing must give back the text, so each wrapped line keeps the blank it was
    // broken after.
    EXPECT_EQ(lines.join(QString()), text);
    const QFontMetrics metrics(memo->font());
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        // Groups are six characters with their blank, so a length divisible by six shows that
        // every break came right after a blank.
        EXPECT_EQ(line.size() % 6, 0) << "not broken after a group's space";
        EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), memo->viewport()->width());
    }
}

TEST(MemoLines, LaysOutBlocksScrolledOutOfView) {
    const QString paragraph = groupsOfFive(100);
    auto memo = makeMemo(paragraph);
    // How many wrapped lines one paragraph makes at this width, the unit for the 40-paragraph
    // count below.
    const qsizetype perParagraph = ui::memoLines(*memo).size();
    ASSERT_GT(perParagraph, 1);

    QString text;
    for (int i = 0; i < 40; ++i) text += paragraph + u'\n';
    memo->setPlainText(text);

    // Most of the 40 paragraphs lie below the visible 193 pixels; the count only matches if those
    // blocks are laid out as well.
    EXPECT_EQ(ui::memoLines(*memo).size(), 40 * perParagraph);
}

TEST(MemoLines, FollowsWidthAndWrapMode) {
    const QString text = groupsOfFive(100);
    auto memo = makeMemo(text);
    const qsizetype wide = ui::memoLines(*memo).size();

    // Half the width must give more wrapped lines than before.
    memo->resize(340, 193);
    EXPECT_GT(ui::memoLines(*memo).size(), wide);

    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // With wrapping off the whole text comes back as a single line.
    EXPECT_EQ(ui::memoLines(*memo), QStringList{text});
}

// --- PrintText with a recording printer ---

TEST(PrintText, EmptyText_PrintsOnePageWithHeaderOnly) {
    auto memo = makeMemo();
    RecordingPrintDevice printer;

    ui::PrintText(printer, *memo, fixedToday);

    // No newPage: an empty text still gives one page, holding just the header.
    EXPECT_EQ(printer.calls, (QStringList{"dialog", "begin", "end"}));
    EXPECT_EQ(printer.title, "Dravelkine - practice text");
    EXPECT_EQ(printer.pages, 1);
    // The rule is drawn as two 63-underscore strings, the second starting at x = 900.
    const QString rule(63, u'_');
    // The date follows the system locale's short format, so the expectation is built the same way.
    const QString date = QLocale::system().toString(printDay, QLocale::ShortFormat);
    ASSERT_EQ(printer.drawn.size(), 5u);
    const struct {
        int x, y;
        QString text;
    } header[] = {
        // 600 dpi: a line is 83 dots, so the length moves below the date, the rule below it.
        {0, 50, "Dravelkine "}, {0, 150, "Date : " + date}, {0, 233, "Text length (chr): 0"},
        {0, 316, rule},         {900, 316, rule},
    };
    for (size_t i = 0; i < std::size(header); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(printer.drawn[i].x, header[i].x);
        EXPECT_EQ(printer.drawn[i].y, header[i].y);
        EXPECT_EQ(printer.drawn[i].text, header[i].text);
        EXPECT_EQ(printer.drawn[i].pointSize, 10) << "13 pixels at 96 dpi";
        EXPECT_EQ(printer.drawn[i].family, memo->font().family());
    }
}

TEST(PrintText, HeaderItemsStandAtTheirPlaceOrALineBelowTheOneAbove) {
    // name, date, length, rule, first line [dots]
    const struct {
        int dpi;
        std::array<int, 5> y;
    } cases[] = {
        {300, {50, 150, 200, 250, 400}},  // a line is 42 dots: every place leaves room
        {600, {50, 150, 233, 316, 400}},
        {1200, {50, 217, 384, 551, 718}},
    };
    // Each item stands at its own place or one line below the item above, whichever is lower; at
    // 1200 dpi (167 dots) that gives 50, max(150, 217) = 217, max(200, 384) = 384, max(250, 551) =
    // 551 and max(400, 718) = 718, while at 300 dpi (42 dots) every fixed place already leaves
    // room.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        auto memo = makeMemo("ab");
        RecordingPrintDevice printer;
        printer.dpi = c.dpi;
        // Eight inches at every resolution, the same as the default 4800 dots at 600 dpi.
        printer.pageWidthDots = 8 * c.dpi;

        ui::PrintText(printer, *memo, fixedToday);

        ASSERT_EQ(printer.drawn.size(), 6u);
        const int line = printer.textHeight();
        // Index 4 is the second half of the rule, which shares the first half's y, so index 5 is
        // the first text line.
        const std::array<int, 5> y = {printer.drawn[0].y, printer.drawn[1].y, printer.drawn[2].y,
                                      printer.drawn[3].y, printer.drawn[5].y};
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(printer.drawn[4].y, printer.drawn[3].y) << "both halves of the rule";
        // No two consecutive items may overlap: each gap is at least one line height.
        for (std::size_t i = 1; i < y.size(); ++i) EXPECT_GE(y[i] - y[i - 1], line) << i;
    }
}

TEST(PrintText, PrintsInTheTextAreasFaceSizeAndColour_AsATitledJob) {
    auto memo = makeMemo("ab");
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPixelSize(16);  // 12 points at 96 dpi
    memo->setFont(font);
    QPalette palette = memo->palette();
    // The printed colour comes from the palette's Text role, not from a fixed black.
    palette.setColor(QPalette::Text, QColor(255, 251, 240));
    memo->setPalette(palette);
    RecordingPrintDevice printer;

    ui::PrintText(printer, *memo, fixedToday);

    EXPECT_EQ(printer.title, "Dravelkine - practice text");
    ASSERT_FALSE(printer.drawn.empty());
    for (const auto& d : printer.drawn) {
        SCOPED_TRACE(d.text.toStdString());
        EXPECT_EQ(d.family, "Liberation Serif");
        EXPECT_EQ(d.pointSize, 12);
        EXPECT_EQ(d.colour, QColor(255, 251, 240));
    }
}

TEST(PrintText, CutsLinesToThePrintableWidth_AndShortensTheRule) {
    auto memo = makeMemo(groupsOfFive(100));
    RecordingPrintDevice printer;
    // At 41.5 dots a character, 48 characters are 1992 dots; a 49th would reach 2033.
    printer.pageWidthDots = 2000;  // 48 characters of 41.5 dots

    ui::PrintText(printer, *memo, fixedToday);

    QString printed;
    for (std::size_t i = 0; i < printer.drawn.size(); ++i) {
        const auto& d = printer.drawn[i];
        SCOPED_TRACE(d.text.toStdString());
        // Trailing blanks are stripped before measuring because a blank at the end of a piece
        // takes no room.
        EXPECT_LE(d.x + printer.textWidth(QString(d.text).remove(QRegularExpression(" +$"))),
                  printer.pageWidthDots);
        // Indices 0 to 4 are the header; the rest are the cut pieces of the text, which must join
        // back into it.
        if (i >= 5) printed += d.text;
    }
    EXPECT_EQ(printed, groupsOfFive(100)) << "nothing lost or added";
    // First half of the rule at x = 0: 48 underscores, 1992 dots.
    EXPECT_EQ(printer.drawn[3].text, QString(48, u'_'));
    // Second half from x = 900: 26 underscores reach 900 + 1079 = 1979, while 27 would reach 2020
    // and pass 2000.
    EXPECT_EQ(printer.drawn[4].text, QString(26, u'_'));
}

TEST(FitToWidth, BreaksAfterTheLastBlankThatFits_OrInsideAWordTooWide) {
    // Width is measured in characters here, so the cases can be worked out by counting.
    const auto characters = [](const QString& text) { return static_cast<int>(text.size()); };
    const struct {
        QString line;
        int width;
        QStringList pieces;
    } cases[] = {
        {"", 5, {""}},
        {"abc de", 6, {"abc de"}},
        {"abc de ", 6, {"abc de "}},  // a blank at the end takes no room
        {"abc de fg", 6, {"abc de ", "fg"}},
        {"abc de fg", 5, {"abc ", "de fg"}},
        {"abc   de", 4, {"abc   ", "de"}},
        {"abcdefgh ij", 3, {"abc", "def", "gh ", "ij"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString() + " / " + std::to_string(c.width));
        EXPECT_EQ(ui::fitToWidth(c.line, c.width, characters), c.pieces);
    }
}

TEST(PrintText, LinesFollowTheHeaderOneFontHeightApart_At600Dpi) {
    auto memo = makeMemo("ab\nc\nd");
    // The 13-pixel to 10-point conversion, and so every expected position, rests on a 96 dpi
    // screen.
    ASSERT_EQ(memo->logicalDpiY(), 96);
    RecordingPrintDevice printer;

    ui::PrintText(printer, *memo, fixedToday);

    ASSERT_EQ(printer.drawn.size(), 8u);
    // "ab", "c" and "d" make 4 characters, plus two breaks counting two each: 8.
    EXPECT_EQ(printer.drawn[2].text, "Text length (chr): 8") << "a line break counts two";
    const struct {
        int y;
        const char* text;
    } lines[] = {{400, "ab"}, {483, "c"}, {566, "d"}};
    for (size_t i = 0; i < std::size(lines); ++i) {
        SCOPED_TRACE(i);
        const auto& d = printer.drawn[5 + i];
        EXPECT_EQ(d.x, 0);
        EXPECT_EQ(d.y, lines[i].y);
        EXPECT_EQ(d.text, lines[i].text);
    }
    EXPECT_EQ(printer.pages, 1);
}

TEST(PrintText, GeneratedText_PrintsTheWrappedLines) {
    auto memo = makeMemo(groupsOfFive(500));
    RecordingPrintDevice printer;

    ui::PrintText(printer, *memo, fixedToday);

    // 500 groups of six characters each.
    EXPECT_EQ(printer.drawn[2].text, "Text length (chr): 3000");
    QStringList printed;
    for (size_t i = 5; i < printer.drawn.size(); ++i) printed << printer.drawn[i].text;
    // At this text-area width no further cutting happens: the printed lines are exactly the lines
    // the text area shows.
    EXPECT_EQ(printed, ui::memoLines(*memo));
    EXPECT_GT(printed.size(), 10);
}

TEST(PrintText, ContinuesOnLaterPagesFromTheTop_WithoutHeader) {
    auto memo = makeMemo(numberedLines(30));
    RecordingPrintDevice printer;
    // Lines run from 400 in steps of 83; a line is only drawn if its bottom stays within 1000
    // dots.
    printer.pageHeightDots = 1000;

    ui::PrintText(printer, *memo, fixedToday);

    // Page 1: header, then lines at 400 ... 898 (7 lines); a line at 981 would reach past
    // the page. Page 2: 0 ... 913 (12 lines). Page 3: the remaining 11.
    ASSERT_EQ(printer.pages, 3);
    const auto page1 = printer.onPage(1);
    const auto page2 = printer.onPage(2);
    const auto page3 = printer.onPage(3);
    ASSERT_EQ(page1.size(), 5u + 7u);
    ASSERT_EQ(page2.size(), 12u);
    ASSERT_EQ(page3.size(), 11u);
    EXPECT_EQ(page1.back().y, 898);
    EXPECT_EQ(page2.front().y, 0);
    EXPECT_EQ(page2.back().y, 913);
    EXPECT_EQ(page3.front().y, 0);
    EXPECT_EQ(page3.back().y, 10 * 83);

    // Header items end at y = 316, so anything on page 1 at 400 or lower, and anything on a later
    // page, is a text line; these must run line1 to line30 in order.
    int n = 0;
    for (const auto& d : printer.drawn) {
        if (d.y >= 400 || d.page > 1) {
            EXPECT_EQ(d.text, QStringLiteral("line%1").arg(++n));
        }
    }
    EXPECT_EQ(n, 30);
    // Two breaks and no trailing empty page: the last page ends with room to spare.
    EXPECT_EQ(printer.calls, (QStringList{"dialog", "begin", "newPage", "newPage", "end"}));
}

TEST(PrintText, BeginsNewPage_WhenThePositionReachesThePageHeight_OrTheNextLineWouldNotFit) {
    // Three lines at 400, 483 and 566 leave the position at 649.
    struct Case {
        int pageHeight;
        int pages;
        std::size_t onFirstPage;  ///< header included
    };
    const Case cases[] = {
        {649, 2, 8},  // reached exactly: the job ends with an empty page
        {650, 1, 8},
        {648, 2, 7},  // the third line would reach one dot past the bottom: next page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageHeight);
        // The final break adds no fourth line, since memoLines drops the empty last block.
        auto memo = makeMemo("a\nb\nc\n");
        RecordingPrintDevice printer;
        printer.pageHeightDots = c.pageHeight;

        ui::PrintText(printer, *memo, fixedToday);

        EXPECT_EQ(printer.pages, c.pages);
        EXPECT_EQ(printer.onPage(1).size(), c.onFirstPage);
        for (const auto& d : printer.drawn) {
            // No item may reach past the bottom of the page, whatever the page height.
            EXPECT_LE(d.y + printer.textHeight(), c.pageHeight) << d.text.toStdString();
        }
    }
}

TEST(PrintText, TakesTextAndColourAsTheyAreWhenTheDialogCloses) {
    auto memo = makeMemo("before");
    const QColor hidden(240, 240, 240);
    RecordingPrintDevice printer;
    // Changes made while the dialog is open must show in the output: the text and colour are read
    // after the dialog closes.
    printer.whileDialogOpen = [&] {
        memo->setPlainText("after\nmore");
        QPalette palette = memo->palette();
        palette.setColor(QPalette::Text, hidden);
        memo->setPalette(palette);
    };

    ui::PrintText(printer, *memo, fixedToday);

    ASSERT_EQ(printer.drawn.size(), 7u);
    // "after" and "more" are 9 characters, plus one break counting two: 11.
    EXPECT_EQ(printer.drawn[2].text, "Text length (chr): 11");
    EXPECT_EQ(printer.drawn[5].text, "after");
    EXPECT_EQ(printer.drawn[6].text, "more");
    for (const auto& d : printer.drawn) EXPECT_EQ(d.colour, hidden) << d.text.toStdString();
}

TEST(PrintText, Cancel_CreatesNoJob) {
    auto memo = makeMemo("abc");
    RecordingPrintDevice printer;
    printer.confirm = false;

    ui::PrintText(printer, *memo, fixedToday);

    // A cancelled dialog opens no job: no begin, no drawing and no end.
    EXPECT_EQ(printer.calls, QStringList{"dialog"});
    EXPECT_TRUE(printer.drawn.empty());
}

TEST(PrintText, NoDefaultPrinter_FailsBeforeTheDialog) {
    auto memo = makeMemo("abc");
    RecordingPrintDevice printer;
    printer.defaultPrinter = false;

    try {
        ui::PrintText(printer, *memo, fixedToday);
        FAIL() << "no error";
    } catch (const engine::UserError& e) {
        EXPECT_STREQ(e.what(), "There is no default printer currently selected");
    }
    // The error comes before the dialog is ever opened.
    EXPECT_TRUE(printer.calls.isEmpty());
}

// --- the QPrinter implementation ---

/// The real printer, writing a PDF file instead of asking the user.
class PdfPrintDevice : public ui::PrintDeviceQt {
public:
    // printer() is the QPrinter inside PrintDeviceQt; it is pointed at a PDF file, and the dialog
    // and the default-printer check are answered without asking.
    explicit PdfPrintDevice(const QString& fileName) {
        printer().setOutputFormat(QPrinter::PdfFormat);
        printer().setOutputFileName(fileName);
    }
    bool hasDefaultPrinter() const override { return true; }
    bool execDialog() override { return true; }
};

TEST(PrintDeviceQt, PrintsToPdf) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fileName = dir.filePath("practice.pdf");
    PdfPrintDevice printer(fileName);
    // 100 lines of 10 points fill the first page of the PDF engine's A4 or Letter at 1200 dpi
    // and part of a second.
    auto memo = makeMemo(numberedLines(100) + groupsOfFive(20));

    // Called without fixedToday, so the header date is not checked here.
    ui::PrintText(printer, *memo);

    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // The trailing line break keeps the "/Type /Pages" tree object out of the count, leaving one
    // match per page.
    EXPECT_EQ(pdf.count("/Type /Page\n"), 2);
    EXPECT_EQ(printer.fontHeight(), 167) << "10 points at 1200 dpi";
}

struct PdfWord {
    int page;    ///< 1-based
    QRectF box;  ///< [points], from the page's top-left corner
    QString text;
};

/// The words of a PDF with their boxes, as pdftotext -bbox (poppler-utils) finds them.
std::vector<PdfWord> pdfWords(const QString& fileName) {
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-bbox", fileName, "-"});
    // A missing tool, a failure or a 30-second timeout gives an empty list, which the caller's
    // size assertion then reports.
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0) return {};
    const QString html = QString::fromUtf8(pdftotext.readAllStandardOutput());
    // Matches either the start of a page element or a whole word element, capturing its four box
    // coordinates and text.
    static const QRegularExpression pattern(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::vector<PdfWord> words;
    int page = 0;
    for (auto match = pattern.globalMatch(html); match.hasNext();) {
        const auto m = match.next();
        // Each page start only advances the counter, so words that follow get a 1-based page
        // number.
        if (m.captured(0) == "<page ") {
            ++page;
            continue;
        }
        const QPointF topLeft(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF bottomRight(m.captured(3).toDouble(), m.captured(4).toDouble());
        words.push_back({page, QRectF(topLeft, bottomRight), m.captured(5)});
    }
    return words;
}

TEST(PrintDeviceQt, PdfAtEveryResolution_HasALegibleHeaderAndNoGlyphOutsideThePrintableArea) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) {
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
    // Long groups, a word wider than the page and enough lines for a second page.
    const QString text = groupsOfFive(200) + u'\n' + QString(300, u'w') + u'\n' + numberedLines(90);
    for (const int dpi : {300, 600, 1200}) {
        SCOPED_TRACE(dpi);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString fileName = dir.filePath("practice.pdf");
        PdfPrintDevice printer(fileName);
        // The resolution changes the line height in dots, and so the header placement, on each
        // pass.
        printer.printer().setResolution(dpi);
        auto memo = makeMemo(text);
        // The program's face; a text area wider than the page, so the printer must cut its lines.
        memo->setFont(QFont(QStringLiteral("FreeSans"), 10));
        memo->resize(1000, 193);

        ui::PrintText(printer, *memo);

        const std::vector<PdfWord> words = pdfWords(fileName);
        ASSERT_GT(words.size(), 100u);
        EXPECT_GT(words.back().page, 1);
        // The printable area in points, the unit of pdftotext's boxes, with half a point allowed
        // for rounding.
        const QRectF printable = printer.printer().pageLayout().paintRect(QPageLayout::Point);
        for (const PdfWord& word : words) {
            SCOPED_TRACE(word.text.left(20).toStdString());
            EXPECT_GE(word.box.left(), printable.left() - 0.5);
            EXPECT_LE(word.box.right(), printable.right() + 0.5);
            EXPECT_GE(word.box.top(), printable.top() - 0.5);
            EXPECT_LE(word.box.bottom(), printable.bottom() + 0.5);
        }
        // The first words of the header lines and of the first text line, a full 10-point
        // line apart at least.
        QList<double> tops;
        // "adgjm" is the first group of the text, so its line is the first text line.
        for (const char* first : {"Dravelkine", "Date", "Text", "___", "adgjm"}) {
            const auto found = std::find_if(words.begin(), words.end(), [&](const PdfWord& w) {
                return w.page == 1 && w.text.startsWith(QLatin1String(first));
            });
            ASSERT_NE(found, words.end()) << first;
            tops << found->box.top();
        }
        // 9.9 rather than 10 leaves room for rounding in the extracted boxes.
        for (qsizetype i = 1; i < tops.size(); ++i) EXPECT_GE(tops[i] - tops[i - 1], 9.9) << i;
    }
}

}  // namespace
