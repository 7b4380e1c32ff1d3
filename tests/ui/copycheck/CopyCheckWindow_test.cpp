/*
 * Drives the copy-check window through played and seeded histories and checks what it shows,
 * saves, lists, charts and exports. The fixture gives the window one history database on a
 * temporary path and counts saved checks through a separate connection. Most tests play by calling
 * playbackStarted, then characterKeyed per character, then playbackEnded, with the copy typed in
 * between. The band test instead runs playbacks through a VirtualSession and a TrainingCoordinator
 * that builds the window from a registered factory. Other tests seed the store directly, hold a
 * write lock from a second connection, or damage the file, to reach the history tab's charts and
 * the store messages.
 */
#include "ui/copycheck/CopyCheckWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <algorithm>
#include <optional>

#include "audio/band/BandDescription.h"
#include "support/ChartProbe.h"
#include "support/RecordingTarget.h"
#include "support/TableProbe.h"
#include "support/VirtualSession.h"
#include "ui/training/TrainingCoordinator.h"

namespace ui {
namespace {

// Keying settings sent with each character. The 12 and 10 reappear as the speed and spacing in the
// result, each with its PARIS figure, and the 12 names the accuracy series.
const training::KeyingSettings kSettings{12, 10, 700, engine::OutputDevice::SoundCard};

class CopyCheckWindowTest : public ::testing::Test {
protected:
    QString dbPath() const { return dir.filePath("copy-checks.sqlite"); }

    /// The history the window writes to, opened on first use.
    training::HistoryDatabase& history() {
        // Built only on first use, so the damaged-file test can write the path before the window
        // opens it.
        if (!m_history) m_history.emplace(dbPath());
        return *m_history;
    }

    /// The checks in the file, read through a connection of its own.
    static int savedChecks(const QString& path) {
        // A new HistoryDatabase per call reads the count from the file, not from the window's
        // connection.
        return training::HistoryDatabase(path).store<training::CheckStore>().count();
    }

    // Plays text through the feed while "typing" copy after the first half, as a learner would.
    void play(CopyCheckWindow& w, const std::string& text, const QString& copy) {
        w.playbackStarted();
        for (const char c : text) w.characterKeyed(static_cast<std::uint8_t>(c), kSettings);
        QTest::keyClicks(w.findChild<QPlainTextEdit*>("copyBox"), copy);
        // The end of the playback is what checks and saves, so it must follow the typed copy.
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
                        "Speed: 12 wpm (14 PARIS), spacing: 10 wpm (12 PARIS)\n"
                        "Wrong: 1, missed: 1, extra: 0\n"
                        "I missed 1 of 1\nN copied as M once\n"))
        << text.toStdString();
    const QString html = w.findChild<QTextBrowser*>("resultView")->toHtml();
    // The missed i is struck out, the wrong n underlined, in the sent line.
    const QTextDocument* doc = w.findChild<QTextBrowser*>("resultView")->document();
    bool struckI = false, underlinedN = false;
    // Visits every fragment, because the strike-out and underline marks are character formats on
    // single letters.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.text() == "i" && f.charFormat().fontStrikeOut()) struckI = true;
            if (f.text() == "n" && f.charFormat().fontUnderline()) underlinedN = true;
        }
    }
    EXPECT_TRUE(struckI) << html.toStdString();
    EXPECT_TRUE(doc->toPlainText().contains("N copied as M once"));
    // The plain text must not contain literal HTML tags, only formatted text.
    EXPECT_FALSE(doc->toPlainText().contains("<br>"));
    EXPECT_TRUE(underlinedN);

    // Saved, and charted under its speed.
    EXPECT_EQ(savedChecks(dbPath()), 1);
    const QChart* chart = w.findChild<QChartView*>("accuracyChart")->chart();
    ASSERT_EQ(chart->series().size(), 1);
    auto* line = static_cast<QLineSeries*>(chart->series().front());
    EXPECT_EQ(line->name(), "12 wpm");
    ASSERT_EQ(line->count(), 1);
    // 9 of 11 correct places the point at 900 / 11, about 81.82 percent.
    EXPECT_NEAR(line->at(0).y(), 900.0 / 11.0, 1e-9);
}

TEST_F(CopyCheckWindowTest, StartsANewRecordAndClearsTheCopy_WhenAPlaybackStarts) {
    CopyCheckWindow w(history());
    // This first playback saves a check, so the count below starts at 1.
    play(w, "abc", QStringLiteral("abc"));
    auto* copyBox = w.findChild<QPlainTextEdit*>("copyBox");
    w.playbackStarted();
    EXPECT_TRUE(copyBox->toPlainText().isEmpty());
    w.characterKeyed('x', kSettings);
    QTest::keyClicks(copyBox, "x");
    // "Check" during the playback shows the result so far without saving it.
    QTest::mouseClick(w.findChild<QPushButton*>("checkButton"), Qt::LeftButton);
    // The new record holds only the x keyed after the restart.
    EXPECT_EQ(w.result().sent, "x");
    EXPECT_EQ(w.result().correct, 1);
    EXPECT_EQ(savedChecks(dbPath()), 1);
    // A late correction after the end replaces the saved check of the same record.
    w.playbackEnded();
    QTest::keyClicks(copyBox, "y");
    QTest::mouseClick(w.findChild<QPushButton*>("checkButton"), Qt::LeftButton);
    EXPECT_EQ(w.result().extra, 1);
    // Still two: the abc check, and this record's check, which the late correction replaced after
    // playbackEnded had saved it.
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
    // With no saved checks, the history message starts with "No errors".
    EXPECT_TRUE(w.findChild<QLabel*>("historyMessage")->text().startsWith("No errors"));

    // Q is sent four times and copied once, so 3 of 4 are missed, a 75 % error rate. E is copied
    // every time, which gives 0 %.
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
    // The filled practice text is 600 characters long, and the more often missed Q outnumbers E.
    EXPECT_EQ(text.size(), 600u);
    EXPECT_GT(std::count(text.begin(), text.end(), 'q'), std::count(text.begin(), text.end(), 'e'));
}

TEST_F(CopyCheckWindowTest, HistoryOfOneDay_CountsHoursOnItsTimeAxis_AndEveryTitleReadsWhole) {
    // Seeds two perfect checks straight into the store, both dated yesterday, so the accuracy
    // chart covers a single day.
    training::CheckStore& store = history().store<training::CheckStore>();
    const QDate day = QDate::currentDate().addDays(-1);
    for (const QTime at : {QTime(10, 0), QTime(15, 30)}) {
        training::CheckEntry entry;
        entry.checkedAt = QDateTime(day, at);
        entry.settings = kSettings;
        entry.sentRecord = "paris";
        entry.copy = QStringLiteral("paris");
        // Five of five correct, so both points sit at 100 %.
        entry.result.sentChars = entry.result.correct = 5;
        ASSERT_TRUE(store.save(entry));
    }
    CopyCheckWindow w(history());
    w.show();
    // Switches to the history tab and processes events, so the charts and the list are laid out
    // before the probes measure them.
    w.findChild<QTabWidget*>("tabs")->setCurrentIndex(1);
    QApplication::processEvents();

    auto* view = w.findChild<QChartView*>("accuracyChart");
    const auto timeAxes = view->chart()->axes(Qt::Horizontal);
    ASSERT_EQ(timeAxes.size(), 1);
    const auto* time = static_cast<QDateTimeAxis*>(timeAxes[0]);
    // With every point on one day, the axis labels hours and minutes, and its title names the day
    // in the locale's short date format.
    EXPECT_EQ(time->format(), "HH:mm");
    EXPECT_TRUE(time->titleText().contains(QLocale().toString(day, QLocale::ShortFormat)))
        << time->titleText().toStdString();
    uitest::expectDistinctTickLabels(*time);
    uitest::expectAxisTitlesWhole(view);
    uitest::expectAxisTitlesWhole(w.findChild<QChartView*>("errorRateChart"));
    for (auto* percent : {view, w.findChild<QChartView*>("errorRateChart")}) {
        // Both percentage axes are expected to draw labels from 0 to 100 in steps of 25.
        uitest::expectLabelsDrawn(percent, {"0", "25", "50", "75", "100"});
    }
    // Every column of the check list must read whole at the window's size.
    uitest::expectColumnsWhole(w.findChild<QTableView*>("checkList"));
}

TEST_F(CopyCheckWindowTest, ShowsTheResultAndNamesTheFile_WhenTheHistoryFileIsDamaged) {
    {
        QFile f(dbPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Writes bytes that are not a SQLite file to the path, before history() opens it.
        f.write(QByteArray(4096, '\x5a'));
    }
    CopyCheckWindow w(history());
    w.show();
    auto* message = w.findChild<QLabel*>("storeMessage");
    // The damaged file is reported in a visible label that names its path.
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(message->text().contains(dbPath())) << message->text().toStdString();
    play(w, "ab", QStringLiteral("ab"));
    EXPECT_TRUE(
        w.findChild<QPlainTextEdit*>("resultText")->toPlainText().startsWith("Accuracy: 100.0 %"));
    // After the playback, one check is counted in the file at the same path.
    EXPECT_EQ(savedChecks(dbPath()), 1);
}

TEST_F(CopyCheckWindowTest, SaysACheckIsNotSavedYetWhileTheFileIsBusy_AndShowsItOnceSaved) {
    CopyCheckWindow w(history());
    w.show();
    auto* message = w.findChild<QLabel*>("storeMessage");
    {
        // Another copy of the program saving.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "other");
        db.setDatabaseName(dbPath());
        ASSERT_TRUE(db.open());
        // BEGIN IMMEDIATE takes SQLite's write lock at once, so the window's save at the end of
        // the playback cannot go through while it is held.
        ASSERT_TRUE(QSqlQuery(db).exec("BEGIN IMMEDIATE"));
        play(w, "ab", QStringLiteral("ab"));
        EXPECT_TRUE(message->isVisible());
        EXPECT_TRUE(message->text().contains("not saved yet")) << message->text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase("other");
    // Once the lock is released, the window must save the waiting check by itself and hide the
    // message within 10 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return message->isHidden(); }, 10'000))
        << message->text().toStdString();
    EXPECT_EQ(savedChecks(dbPath()), 1);
    // The list also shows the check once it is saved.
    EXPECT_EQ(w.findChild<QTableView*>("checkList")->model()->rowCount(), 1) << "the list shows it";
}

TEST_F(CopyCheckWindowTest, ExportsTheHistory_AndNamesEveryControl) {
    CopyCheckWindow w(history());
    play(w, "ab", QStringLiteral("ab"));
    const QString csv = dir.filePath("out.csv");
    // The prompt returns a fixed path, so no file dialog opens.
    w.setExportPathPrompt([csv] { return csv; });
    QTest::mouseClick(w.findChild<QPushButton*>("exportButton"), Qt::LeftButton);
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readLine().startsWith("time,speed (wpm),"));
    // One CRLF-ended data row after the header, for the single check.
    EXPECT_EQ(f.readAll().count("\r\n"), 1);

    for (const char* name :
         {"tabs", "copyBox", "checkButton", "clearButton", "resultView", "resultText",
          "storeMessage", "conditionsFilter", "checkList", "accuracyChart", "lastChecks",
          "errorRateChart", "exportButton", "practiseButton", "historyMessage"}) {
        SCOPED_TRACE(name);
        const QWidget* control = w.findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr);
        // Each control is found by its object name and must carry a non-empty accessible name.
        EXPECT_FALSE(control->accessibleName().isEmpty());
    }
    EXPECT_EQ(w.windowTitle(), "Copy check");
    EXPECT_FALSE(w.isModal());
}

TEST_F(CopyCheckWindowTest, SavesEachCheckWithTheBandAtItsPlaybacksStart_AndFiltersTheHistory) {
    uitest::VirtualSession session;
    // The generator always returns 3, so the coordinator's random choices are the same on every
    // run.
    practice::Random random{[] { return 3u; }};
    TrainingCoordinator training(session, nullptr, random, dbPath());
    // The coordinator builds the window through this factory and hands it back by name, so the
    // session's playbacks reach this window.
    training.registerWindow(CopyCheckWindow::kWindowName,
                            [](TrainingCoordinator& t) { return new CopyCheckWindow(t); });
    auto& w = training.window<CopyCheckWindow>(CopyCheckWindow::kWindowName);
    w.show();
    session.text.assign("et");
    // First playback, with the band off: saved as Clean.
    session.playFromStart();  // clean

    audio::BandConditions busy = *audio::findBandPreset("Busy band");
    busy.seed = 5;
    session.band.on = true;
    session.band.conditions = busy;
    // Switched off while it plays: the check keeps what its playback started in.
    session.output.onCall([&session] { session.band.on = false; });
    session.playFromStart();
    session.output.onCall(nullptr);
    EXPECT_FALSE(session.band.on);
    // Third playback: the soft edges change but the band stays off, so this check is Clean too.
    session.band.softEdgesMs = 5;  // a softer tone, but no band
    session.playFromStart();

    // The text the list and the export are expected to show for the busy band.
    const std::string described = audio::describeBand(busy);
    auto* filter = w.findChild<QComboBox*>("conditionsFilter");
    auto* list = w.findChild<QTableView*>("checkList");
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(filter->currentText(), "All checks");
    struct Shown {
        const char* filter;
        std::vector<std::string> conditions;  // newest first
    };
    // Each expected list is newest first: the third playback, then the busy one, then the first.
    for (const Shown& shown : {Shown{"All checks", {"Clean", described, "Clean"}},
                               Shown{"Clean checks", {"Clean", "Clean"}},
                               Shown{"Checks with band conditions", {described}}}) {
        SCOPED_TRACE(shown.filter);
        filter->setCurrentText(QLatin1String(shown.filter));
        ASSERT_EQ(filter->currentText(), shown.filter);
        std::vector<std::string> listed;
        const QAbstractItemModel* rows = list->model();
        for (int row = 0; row < rows->rowCount(); ++row) {
            // Column 3 holds each row's conditions.
            listed.push_back(rows->index(row, 3).data().toString().toStdString());
            EXPECT_EQ(rows->index(row, 2).data().toString(), "0.0") << "nothing copied";
        }
        EXPECT_EQ(listed, shown.conditions);
        const QList<QAbstractSeries*> series =
            w.findChild<QChartView*>("accuracyChart")->chart()->series();
        ASSERT_EQ(series.size(), 1);
        // The accuracy chart follows the filter too, with one point per listed check.
        EXPECT_EQ(static_cast<QLineSeries*>(series[0])->count(),
                  static_cast<int>(shown.conditions.size()));

        const QString csv = dir.filePath("out.csv");
        w.setExportPathPrompt([csv] { return csv; });
        // Exports under the current filter, so the file holds the same checks as the list.
        w.exportCsv();
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readLine().endsWith(",conditions\r\n"));
        std::vector<std::string> exported;
        while (!f.atEnd()) {
            const QString row = QString::fromUtf8(f.readLine()).trimmed();
            // A row ending in a comma has empty conditions, which is read as Clean. Otherwise the
            // conditions are everything after the first ',"', with the closing quote chopped off.
            exported.push_back(row.endsWith(",") ? "Clean"
                                                 : row.section(",\"", 1).chopped(1).toStdString());
        }
        // The file runs oldest first and the list newest first, so the exported rows are reversed
        // before comparing.
        std::reverse(exported.begin(), exported.end());
        EXPECT_EQ(exported, shown.conditions);
    }
}

}  // namespace
}  // namespace ui
