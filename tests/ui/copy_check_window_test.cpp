/*
 * Drives the copy-check window through whole playbacks and checks what it shows, saves, charts and
 * exports. The fixture gives each window one history database on a temporary path. It counts saved
 * checks through a separate connection, so each assertion sees what reached the file. A playback
 * is played by calling playbackStarted, then characterKeyed for each sent character, then
 * playbackEnded, with the learner's copy typed into the copy box in between. The tests rely on
 * that order, because the result appears and is saved when the playback ends.
 */
#include "CopyCheckWindow.h"

#include <gtest/gtest.h>

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <optional>

#include "RecordingTarget.h"

namespace ui {
namespace {

// Keying settings passed with each keyed character. The 12 and 10 come back in the results as the
// speed and the spacing, and the 12 also names the accuracy chart's series.
const training::KeyingSettings kSettings{12, 10, 700, engine::OutputDevice::SoundCard};

class CopyCheckWindowTest : public ::testing::Test {
protected:
    QString dbPath() const { return dir.filePath("copy-checks.sqlite"); }

    /// The history the window writes to, opened on first use.
    training::HistoryDatabase& history() {
        // Built only on first use, so a test can write to the path itself before the window opens
        // it, as the damaged-file test does.
        if (!m_history) m_history.emplace(dbPath());
        return *m_history;
    }

    /// The checks in the file, read through a connection of its own.
    static int savedChecks(const QString& path) {
        // A fresh HistoryDatabase is opened on each call, so the count comes from the file rather
        // than from the window's own connection.
        return training::HistoryDatabase(path).store<training::CheckStore>().count();
    }

    // Plays text through the feed while "typing" copy after the first half, as a learner would.
    void play(CopyCheckWindow& w, const std::string& text, const QString& copy) {
        w.playbackStarted();
        for (const char c : text) w.characterKeyed(static_cast<std::uint8_t>(c), kSettings);
        QTest::keyClicks(w.findChild<QPlainTextEdit*>("copyBox"), copy);
        // Ending the playback is what checks the copy and saves the result, so it has to come
        // after the typing.
        w.playbackEnded();
    }

    QTemporaryDir dir;
    std::optional<training::HistoryDatabase> m_history;
};

TEST_F(CopyCheckWindowTest, ChecksTheCopyAtTheEndOfThePlayback_AndShowsMarksAndText) {
    CopyCheckWindow w(history());
    play(w, "PARIS london", QStringLiteral("pars lomdon"));
    const QString text = w.findChild<QPlainTextEdit*>("resultText")->toPlainText();
    EXPECT_TRUE(
        text.startsWith("Accuracy: 81.8 % (9 of 11 characters correct)\n"
                        "Speed: 12 wpm, spacing: 10 wpm\n"
                        "Wrong: 1, missed: 1, extra: 0\n"
                        "I missed 1 of 1\nN copied as M once\n"))
        << text.toStdString();
    const QString html = w.findChild<QTextBrowser*>("resultView")->toHtml();
    // The missed i is struck out, the wrong n underlined, in the sent line.
    const QTextDocument* doc = w.findChild<QTextBrowser*>("resultView")->document();
    bool struckI = false, underlinedN = false;
    // Walks every fragment of every block, because the marks are character formats on single
    // letters and are not visible in the plain text.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.text() == "i" && f.charFormat().fontStrikeOut()) struckI = true;
            if (f.text() == "n" && f.charFormat().fontUnderline()) underlinedN = true;
        }
    }
    EXPECT_TRUE(struckI) << html.toStdString();
    EXPECT_TRUE(doc->toPlainText().contains("N copied as M once"));
    // Checks that the view holds formatted text rather than HTML tags shown as literal characters.
    EXPECT_FALSE(doc->toPlainText().contains("<br>"));
    EXPECT_TRUE(underlinedN);

    // Saved, and charted under its speed.
    EXPECT_EQ(savedChecks(dbPath()), 1);
    const QChart* chart = w.findChild<QChartView*>("accuracyChart")->chart();
    ASSERT_EQ(chart->series().size(), 1);
    auto* line = static_cast<QLineSeries*>(chart->series().front());
    EXPECT_EQ(line->name(), "12 wpm");
    ASSERT_EQ(line->count(), 1);
    // 9 correct of 11 puts the point at 900 / 11, about 81.82 percent.
    EXPECT_NEAR(line->at(0).y(), 900.0 / 11.0, 1e-9);
}

TEST_F(CopyCheckWindowTest, StartsANewRecordAndClearsTheCopy_WhenAPlaybackStarts) {
    CopyCheckWindow w(history());
    // This first playback is saved, so the counts that follow start at 1.
    play(w, "abc", QStringLiteral("abc"));
    auto* copyBox = w.findChild<QPlainTextEdit*>("copyBox");
    w.playbackStarted();
    EXPECT_TRUE(copyBox->toPlainText().isEmpty());
    w.characterKeyed('x', kSettings);
    QTest::keyClicks(copyBox, "x");
    // "Check" during the playback shows the result so far without saving it.
    QTest::mouseClick(w.findChild<QPushButton*>("checkButton"), Qt::LeftButton);
    // Only the character keyed since the new start is in the record, so the earlier abc is gone
    // from it.
    EXPECT_EQ(w.result().sent, "x");
    EXPECT_EQ(w.result().correct, 1);
    EXPECT_EQ(savedChecks(dbPath()), 1);
    // A late correction after the end replaces the saved check of the same record.
    w.playbackEnded();
    QTest::keyClicks(copyBox, "y");
    QTest::mouseClick(w.findChild<QPushButton*>("checkButton"), Qt::LeftButton);
    EXPECT_EQ(w.result().extra, 1);
    // Two checks: the abc one, and the current record's check, which the late correction replaced
    // rather than added to.
    EXPECT_EQ(savedChecks(dbPath()), 2);
    QTest::mouseClick(w.findChild<QPushButton*>("clearButton"), Qt::LeftButton);
    EXPECT_TRUE(copyBox->toPlainText().isEmpty());
}

TEST_F(CopyCheckWindowTest, FillsThePracticeTextWithWeakCharacters_AndChartsTheirErrorRates) {
    CopyCheckWindow w(history());
    practice::test::RecordingTarget target("old");
    w.setPracticeTextTarget(&target);
    auto* practise = w.findChild<QPushButton*>("practiseButton");
    QTest::mouseClick(practise, Qt::LeftButton);
    EXPECT_EQ(target.text(), "old");  // no history, nothing to practise
    // With an empty history the label's message begins "No errors".
    EXPECT_TRUE(w.findChild<QLabel*>("historyMessage")->text().startsWith("No errors"));

    // Q is sent four times and copied once, so 3 of 4 are missed, a 75 % error rate. All four E's
    // are copied, which gives 0 %.
    play(w, "qqqq eeee", QStringLiteral("q eeee"));
    const QChart* bars = w.findChild<QChartView*>("errorRateChart")->chart();
    ASSERT_EQ(bars->series().size(), 1);
    const QBarSet* set = static_cast<QBarSeries*>(bars->series().front())->barSets().front();
    ASSERT_EQ(set->count(), 2);  // E then Q
    EXPECT_DOUBLE_EQ(set->at(0), 0.0);
    EXPECT_DOUBLE_EQ(set->at(1), 75.0);

    QTest::mouseClick(practise, Qt::LeftButton);
    ASSERT_EQ(target.notifiedLengths.size(), 1u);
    const std::string text = target.text();
    // The practice text handed to the target is 600 characters long, with the more often missed Q
    // appearing more often than E.
    EXPECT_EQ(text.size(), 600u);
    EXPECT_GT(std::count(text.begin(), text.end(), 'q'), std::count(text.begin(), text.end(), 'e'));
}

TEST_F(CopyCheckWindowTest, ShowsTheResultAndNamesTheFile_WhenTheHistoryFileIsDamaged) {
    {
        QFile f(dbPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Fills the path with bytes that are not a SQLite file, before history() first opens it.
        f.write(QByteArray(4096, '\x5a'));
    }
    CopyCheckWindow w(history());
    w.show();
    auto* message = w.findChild<QLabel*>("storeMessage");
    // The store problem shows in a visible label that names the file.
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(message->text().contains(dbPath())) << message->text().toStdString();
    play(w, "ab", QStringLiteral("ab"));
    EXPECT_TRUE(
        w.findChild<QPlainTextEdit*>("resultText")->toPlainText().startsWith("Accuracy: 100.0 %"));
    // After the playback, one check is counted at the same path.
    EXPECT_EQ(savedChecks(dbPath()), 1);
}

TEST_F(CopyCheckWindowTest, ExportsTheHistory_AndNamesEveryControl) {
    CopyCheckWindow w(history());
    play(w, "ab", QStringLiteral("ab"));
    const QString csv = dir.filePath("out.csv");
    // The path prompt is replaced by a lambda that returns a fixed path, so no dialog opens.
    w.setExportPathPrompt([csv] { return csv; });
    QTest::mouseClick(w.findChild<QPushButton*>("exportButton"), Qt::LeftButton);
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readLine().startsWith("time,speed (wpm),"));
    // After the header comes exactly one CRLF-ended row, for the one check played above.
    EXPECT_EQ(f.readAll().count("\r\n"), 1);

    for (const char* name :
         {"tabs", "copyBox", "checkButton", "clearButton", "resultView", "resultText",
          "storeMessage", "accuracyChart", "lastChecks", "errorRateChart", "exportButton",
          "practiseButton", "historyMessage"}) {
        SCOPED_TRACE(name);
        const QWidget* control = w.findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr);
        // Every listed control must be found by its object name and must carry a non-empty
        // accessible name.
        EXPECT_FALSE(control->accessibleName().isEmpty());
    }
    EXPECT_EQ(w.windowTitle(), "Copy check");
    EXPECT_FALSE(w.isModal());
}

}  // namespace
}  // namespace ui
