/*
 * Builds the copy check window, where the learner types what was keyed and checks it: each check
 * aligns the copy with the characters the keying engine recorded, shows the marked alignment as
 * HTML and plain text, announces the accuracy and may save the check to the history store. Three
 * feed calls drive it: playbackStarted opens a new record and clears the copy, characterKeyed adds
 * each character with its settings, and playbackEnded runs a saving check. A Check while playing
 * only shows a result. The History tab redraws its two charts from the store after each save and
 * when the number of checks changes, and offers CSV export and practice groups of weak characters.
 */
#include "CopyCheckWindow.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QValueAxis>
#include <limits>
#include <map>

#include "Accessibility.h"
#include "Generators.h"
#include "Placing.h"
#include "PracticeText.h"
#include "WeakCharacters.h"

namespace ui {
namespace {

using toolkit::named;

// The label is created without a parent; adding it to a layout gives it one.
QLabel* labelFor(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

// Colour and CSS text-decoration of one mark, the same pairs the legend in resultHtml shows.
struct MarkStyle {
    const char* colour;
    const char* decoration;
};

MarkStyle styleOf(training::Mark mark) {
    switch (mark) {
        case training::Mark::Correct:
            return {"#1b7a1b", "none"};
        case training::Mark::Wrong:
            return {"#c00000", "underline"};
        case training::Mark::Missed:
            return {"#b35c00", "line-through"};
        case training::Mark::Extra:
            return {"#1f4fbf", "overline"};
    }
    // Reached only by a value outside the four marks; it shows plain black.
    return {"#000000", "none"};
}

// Appends one marked character, joining it to the open run when the mark is the same, so a
// long clean copy stays a few spans.
class MarkedLine {
public:
    // A change of mark, to or from no mark included, closes the open run first. A 0 byte, meaning
    // no character on that side of the alignment, shows as a space, and a space with any mark but
    // Correct shows as an underscore so its colour and line can be seen.
    void add(char c, std::optional<training::Mark> mark) {
        if (mark != m_mark) flush();
        m_mark = mark;
        const char shown =
            c == 0 ? ' ' : (c == ' ' && mark && *mark != training::Mark::Correct ? '_' : c);
        m_run += engine::fromCp1252(std::string_view(&shown, 1));
    }
    // Writes the pending run and returns all HTML so far; nothing is reset, so each row uses fresh
    // MarkedLine objects.
    QString finish() {
        flush();
        return m_html;
    }

private:
    // The run is HTML-escaped, so a typed < or & shows as itself; an empty run adds nothing.
    void flush() {
        if (m_run.isEmpty()) return;
        if (m_mark) {
            const MarkStyle s = styleOf(*m_mark);
            m_html += QStringLiteral("<span style=\"color:%1; text-decoration:%2\">%3</span>")
                          .arg(QLatin1String(s.colour), QLatin1String(s.decoration),
                               m_run.toHtmlEscaped());
        } else {
            m_html += m_run.toHtmlEscaped();
        }
        m_run.clear();
    }

    std::optional<training::Mark> m_mark;
    QString m_run;
    QString m_html;
};

constexpr std::size_t kColumns = 60;

}  // namespace

// Builds the result as HTML: the mark legend, the accuracy line or a nothing-sent note, the speed
// and spacing, the findings escaped one per line, and the aligned text in a pre block so the
// columns line up.
QString resultHtml(const training::CheckResult& result, const training::KeyingSettings& settings) {
    QString html = QStringLiteral(
        "<p>Marks: <span style=\"color:#1b7a1b\">correct</span>, "
        "<span style=\"color:#c00000; text-decoration:underline\">wrong</span>, "
        "<span style=\"color:#b35c00; text-decoration:line-through\">missed</span>, "
        "<span style=\"color:#1f4fbf; text-decoration:overline\">extra</span>.</p>");
    if (result.sentChars > 0) {
        html += QStringLiteral("<p><b>Accuracy: %1</b> (%2 of %3 characters correct). ")
                    .arg(training::percent(result.accuracy()))
                    .arg(result.correct)
                    .arg(result.sentChars);
    } else {
        html += QStringLiteral("<p>Nothing has been sent yet. ");
    }
    html += QStringLiteral("Speed %1 wpm, spacing %2 wpm.</p>")
                .arg(settings.wpm)
                .arg(settings.spacingWpm);
    const QStringList found = training::findings(result);
    if (!found.isEmpty()) {
        QStringList escaped;
        for (const QString& line : found) escaped << line.toHtmlEscaped();
        html +=
            QStringLiteral("<p>") + escaped.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
    }
    html += QStringLiteral("<pre>");
    // Rows of kColumns pairs: 130 pairs give rows 0 to 59, 60 to 119 and 120 to 129, each a sent
    // line over a copied line.
    for (std::size_t row = 0; row < result.alignment.size(); row += kColumns) {
        MarkedLine sent, copied;
        const std::size_t end = std::min(result.alignment.size(), row + kColumns);
        for (std::size_t k = row; k < end; ++k) {
            const training::AlignedChar& p = result.alignment[k];
            const bool extra = p.mark == training::Mark::Extra;
            // The sent line marks every pair but Extra ones, which have no sent character; the
            // copied line marks only Wrong and Extra, so correct and missed characters show there
            // unstyled.
            sent.add(p.sent, extra ? std::nullopt : std::optional(p.mark));
            const bool copyMarked = p.mark == training::Mark::Wrong || extra;
            copied.add(p.copied, copyMarked ? std::optional(p.mark) : std::nullopt);
        }
        html += sent.finish() + QLatin1Char('\n') + copied.finish() + QStringLiteral("\n\n");
    }
    html += QStringLiteral("</pre>");
    return html;
}

// Builds both tabs and opens the history store at databasePath, owned by the window. It ends by
// showing the store's message and drawing the charts, so stored checks show before the first
// check.
CopyCheckWindow::CopyCheckWindow(const QString& databasePath, QWidget* parent)
    : QWidget(parent, Qt::Window), m_store(std::make_unique<training::HistoryStore>(databasePath)) {
    setWindowTitle(QStringLiteral("Copy check"));
    setObjectName(QStringLiteral("CopyCheckWindow"));
    setAccessibleName(QStringLiteral("Copy check"));
    toolkit::readAsWindow(this);

    m_tabs = named(new QTabWidget, "tabs", QStringLiteral("Copy check"));
    m_copyBox = named(new QPlainTextEdit, "copyBox", QStringLiteral("Your copy:"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(14);
    m_copyBox->setFont(mono);
    m_copyBox->setMinimumHeight(160);
    m_checkButton =
        named(new QPushButton(QStringLiteral("Check")), "checkButton", QStringLiteral("Check"));
    m_clearButton =
        named(new QPushButton(QStringLiteral("Clear")), "clearButton", QStringLiteral("Clear"));
    m_resultSummary = named(new QLabel, "resultSummary");
    // Its text is its name: a screen reader speaks it when it is announced.
    toolkit::readShownText(m_resultSummary, QAccessible::Notification);
    m_resultSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hidden until the first check announces a result.
    m_resultSummary->hide();
    m_resultView = named(new QTextBrowser, "resultView", QStringLiteral("Result:"));
    QFont resultFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_resultView->document()->setDefaultFont(resultFont);
    m_resultText = named(new QPlainTextEdit, "resultText", QStringLiteral("Result as text:"));
    m_resultText->setReadOnly(true);
    m_resultText->setMaximumHeight(120);
    m_storeMessage = named(new QLabel, "storeMessage", QStringLiteral("History file"));
    m_storeMessage->setWordWrap(true);
    toolkit::readShownText(m_storeMessage);
    m_storeMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* copyPage = new QWidget;
    auto* copyLayout = new QVBoxLayout(copyPage);
    copyLayout->addWidget(labelFor(QStringLiteral("Your copy:"), m_copyBox));
    copyLayout->addWidget(m_copyBox, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_checkButton);
    buttons->addWidget(m_clearButton);
    buttons->addStretch();
    copyLayout->addLayout(buttons);
    copyLayout->addWidget(m_resultSummary);
    copyLayout->addWidget(labelFor(QStringLiteral("Result:"), m_resultView));
    copyLayout->addWidget(m_resultView, 3);
    copyLayout->addWidget(labelFor(QStringLiteral("Result as text:"), m_resultText));
    copyLayout->addWidget(m_resultText, 1);
    copyLayout->addWidget(m_storeMessage);
    m_tabs->addTab(copyPage, QStringLiteral("Copy"));

    m_accuracyChart = named(new QChartView, "accuracyChart", QStringLiteral("Accuracy over time"));
    m_lastChecks = named(new QSpinBox, "lastChecks", QStringLiteral("Last checks:"));
    // The number of most recent checks that the error-rate chart and weak-character practice draw
    // from.
    m_lastChecks->setRange(1, 1000);
    m_lastChecks->setValue(10);
    m_errorRateChart =
        named(new QChartView, "errorRateChart", QStringLiteral("Error rate per character"));
    m_exportButton = named(new QPushButton(QStringLiteral("Export CSV...")), "exportButton",
                           QStringLiteral("Export CSV..."));
    m_practiseButton = named(new QPushButton(QStringLiteral("Practise weak characters")),
                             "practiseButton", QStringLiteral("Practise weak characters"));
    // Enabled only once setPracticeTextTarget supplies a target.
    m_practiseButton->setEnabled(false);
    m_historyMessage = named(new QLabel, "historyMessage", QStringLiteral("History message"));
    m_historyMessage->setWordWrap(true);
    toolkit::readShownText(m_historyMessage);
    for (QChartView* view : {m_accuracyChart, m_errorRateChart}) {
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumHeight(200);
    }

    auto* historyPage = new QWidget;
    auto* historyLayout = new QVBoxLayout(historyPage);
    historyLayout->addWidget(m_accuracyChart, 1);
    auto* lastRow = new QHBoxLayout;
    lastRow->addWidget(labelFor(QStringLiteral("Last checks:"), m_lastChecks));
    lastRow->addWidget(m_lastChecks);
    lastRow->addStretch();
    historyLayout->addLayout(lastRow);
    historyLayout->addWidget(m_errorRateChart, 1);
    auto* historyButtons = new QHBoxLayout;
    historyButtons->addWidget(m_exportButton);
    historyButtons->addWidget(m_practiseButton);
    historyButtons->addStretch();
    historyLayout->addLayout(historyButtons);
    historyLayout->addWidget(m_historyMessage);
    m_tabs->addTab(historyPage, QStringLiteral("History"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    resize(760, 640);

    // exportCsv asks for the path through this callable; an empty result, as from a cancelled
    // dialog, writes nothing.
    m_exportPathPrompt = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Export CSV..."),
                                            QStringLiteral("copy-checks.csv"),
                                            QStringLiteral("CSV files (*.csv)"));
    };

    connect(m_checkButton, &QPushButton::clicked, this, &CopyCheckWindow::check);
    // Checks while the learner types; like the button, never while it is disabled.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setObjectName(QStringLiteral("checkKey"));
        connect(shortcut, &QShortcut::activated, m_checkButton, &QAbstractButton::click);
    }
    connect(m_clearButton, &QPushButton::clicked, this, &CopyCheckWindow::clearCopy);
    // Changing the number of checks redraws both charts.
    connect(m_lastChecks, &QSpinBox::valueChanged, this, &CopyCheckWindow::refreshHistory);
    connect(m_exportButton, &QPushButton::clicked, this, &CopyCheckWindow::exportCsv);
    connect(m_practiseButton, &QPushButton::clicked, this,
            &CopyCheckWindow::practiseWeakCharacters);

    showStoreMessage();
    refreshHistory();
}

CopyCheckWindow::~CopyCheckWindow() = default;

// A nullptr target disables the button again, and practiseWeakCharacters then does nothing.
void CopyCheckWindow::setPracticeTextTarget(practice::PracticeTextTarget* target) {
    m_target = target;
    m_practiseButton->setEnabled(target != nullptr);
}

// Clearing m_savedId means the next save passes no earlier id; the copy box is cleared so the copy
// starts with this playback.
void CopyCheckWindow::playbackStarted() {
    m_record.begin();
    m_playing = true;
    m_savedId.reset();
    m_copyBox->clear();
}

// The settings are replaced with each character, so the record keeps those of the last character
// keyed.
void CopyCheckWindow::characterKeyed(std::uint8_t code, const training::KeyingSettings& settings) {
    m_record.keyed(code);
    m_record.setSettings(settings);
}

// The end of a playback always runs a saving check, whatever the copy box holds; an empty record
// still saves nothing.
void CopyCheckWindow::playbackEnded() {
    m_playing = false;
    runCheck(true);
}

// During playback the result is only shown; after it, a Check saves again, passing m_savedId from
// the earlier save.
void CopyCheckWindow::check() {
    runCheck(!m_playing);
}

void CopyCheckWindow::clearCopy() {
    m_copyBox->clear();
}

void CopyCheckWindow::focusCopyBox() {
    m_tabs->setCurrentIndex(0);
    m_copyBox->setFocus(Qt::OtherFocusReason);
}

// Each time the window is shown, the Copy tab is selected and the copy box takes focus, so typing
// can start at once.
void CopyCheckWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    focusCopyBox();
}

// The views and announcement update on every call; saving needs save to be true and at least one
// sent character. Lesson and pass mark go into the entry only when a lesson is set, and
// m_checkSaved hears only of a save that succeeded.
void CopyCheckWindow::runCheck(bool save) {
    const QString copy = m_copyBox->toPlainText();
    m_result = training::checkCopy(m_record.text(), engine::toCp1252(copy));
    m_resultView->setHtml(resultHtml(m_result, m_record.settings()));
    m_resultText->setPlainText(training::plainText(m_result, m_record.settings()));
    announceResult();
    if (!save || m_result.sentChars == 0) return;
    training::CheckEntry entry;
    entry.checkedAt = QDateTime::currentDateTimeUtc();
    entry.settings = m_record.settings();
    entry.sentRecord = m_record.text();
    entry.copy = copy;
    entry.result = m_result;
    if (m_lesson) {
        entry.lesson = m_lesson;
        entry.passMark = m_passMark;
    }
    qint64 id = 0;
    // m_savedId, the id of the last save since the playback started, goes with the entry; the new
    // id is kept only when the save succeeded.
    const bool saved = m_store->save(entry, m_savedId, &id);
    if (saved) m_savedId = id;
    // The store's message is shown again after every save attempt, and the charts are redrawn from
    // the store.
    showStoreMessage();
    refreshHistory();
    if (saved && m_checkSaved) m_checkSaved(entry);
}

// The spoken summary repeats the accuracy line of the HTML without markup.
void CopyCheckWindow::announceResult() {
    const QString summary = m_result.sentChars > 0
                                ? QStringLiteral("Accuracy: %1 (%2 of %3 characters correct)")
                                      .arg(training::percent(m_result.accuracy()))
                                      .arg(m_result.correct)
                                      .arg(m_result.sentChars)
                                : QStringLiteral("Nothing has been sent yet.");
    toolkit::showText(m_resultSummary, summary);
    const bool shown = m_resultSummary->isVisible();
    m_resultSummary->show();
    // A notification that comes into view is spoken (Orca); showing it again repeats it, and
    // platforms that speak alerts get one.
    if (shown) {
        QAccessibleEvent again(m_resultSummary, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&again);
    }
    QAccessibleEvent alert(m_resultSummary, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void CopyCheckWindow::showStoreMessage() {
    toolkit::showText(m_storeMessage, m_store->message());
    // The label is hidden while the store has no message.
    m_storeMessage->setVisible(!m_store->message().isEmpty());
}

// Builds two new charts each time and swaps them in. Accuracy points are grouped by speed in a
// std::map, so there is one line per speed, added in ascending wpm order.
void CopyCheckWindow::refreshHistory() {
    auto* accuracy = new QChart;
    accuracy->setTitle(QStringLiteral("Accuracy over time"));
    std::map<std::int32_t, QList<QPointF>> bySpeed;
    // Sentinels for the time span; with no points both become now, so the axis spans the two days
    // around today.
    qint64 firstMs = std::numeric_limits<qint64>::max();
    qint64 lastMs = std::numeric_limits<qint64>::min();
    for (const training::AccuracyPoint& p : m_store->accuracyOverTime()) {
        firstMs = std::min(firstMs, p.checkedAtMs);
        lastMs = std::max(lastMs, p.checkedAtMs);
        bySpeed[p.wpm].append(QPointF(static_cast<qreal>(p.checkedAtMs), p.accuracy * 100.0));
    }
    if (bySpeed.empty()) firstMs = lastMs = QDateTime::currentMSecsSinceEpoch();
    // A day either side, so a single check is seen and the axis has dates.
    constexpr qint64 kDayMs = 24 * 3600 * 1000;
    auto* time = new QDateTimeAxis;
    time->setFormat(QStringLiteral("yyyy-MM-dd"));
    time->setTitleText(QStringLiteral("Date"));
    time->setRange(QDateTime::fromMSecsSinceEpoch(firstMs - kDayMs),
                   QDateTime::fromMSecsSinceEpoch(lastMs + kDayMs));
    auto* percentAxis = new QValueAxis;
    percentAxis->setRange(0, 100);
    percentAxis->setTitleText(QStringLiteral("Accuracy (%)"));
    accuracy->addAxis(time, Qt::AlignBottom);
    accuracy->addAxis(percentAxis, Qt::AlignLeft);
    for (auto& [wpm, points] : bySpeed) {
        auto* series = new QLineSeries;
        series->setName(QStringLiteral("%1 wpm").arg(wpm));
        // Point markers only for series of fewer than 50 checks.
        series->setPointsVisible(points.size() < 50);
        series->replace(points);
        accuracy->addSeries(series);
        series->attachAxis(time);
        series->attachAxis(percentAxis);
    }
    // setChart releases the old chart without deleting it, so it is deleted here after the swap.
    QChart* oldAccuracy = m_accuracyChart->chart();
    m_accuracyChart->setChart(accuracy);
    delete oldAccuracy;

    auto* errors = new QChart;
    errors->setTitle(
        QStringLiteral("Error rate per character, last %1 checks").arg(m_lastChecks->value()));
    auto* set = new QBarSet(QStringLiteral("Error rate (%)"));
    QStringList characters;
    // One bar per character, in the order the store returns them, with each rate of 0 to 1 shown
    // as a percentage.
    for (const training::CharErrorRate& r : m_store->errorRates(m_lastChecks->value())) {
        characters << training::displayCharacter(r.code);
        *set << r.rate() * 100.0;
    }
    auto* bars = new QBarSeries;
    bars->append(set);
    errors->addSeries(bars);
    auto* characterAxis = new QBarCategoryAxis;
    characterAxis->append(characters);
    auto* rateAxis = new QValueAxis;
    rateAxis->setRange(0, 100);
    rateAxis->setTitleText(QStringLiteral("Errors (%)"));
    errors->addAxis(characterAxis, Qt::AlignBottom);
    errors->addAxis(rateAxis, Qt::AlignLeft);
    bars->attachAxis(characterAxis);
    bars->attachAxis(rateAxis);
    errors->legend()->hide();
    QChart* oldErrors = m_errorRateChart->chart();
    m_errorRateChart->setChart(errors);
    delete oldErrors;
}

// Fills the practice target with weighted groups drawn from the error rates of the last checks set
// in the spin box; without a target it returns silently, and with no errors it only reports that
// there is nothing to practise.
void CopyCheckWindow::practiseWeakCharacters() {
    if (!m_target) return;
    const auto weights = training::weakCharacterWeights(m_store->errorRates(m_lastChecks->value()));
    if (weights.empty()) {
        toolkit::showText(m_historyMessage,
                          QStringLiteral("No errors in the last %1 checks: nothing to practise.")
                              .arg(m_lastChecks->value()));
        return;
    }
    practice::runWeightedGroups(weights, *m_target);
    toolkit::showText(
        m_historyMessage,
        QStringLiteral("The practice text now holds groups of your weak characters."));
}

// An empty path returns with no message. Success needs both the truncating open and the store's
// export; the message names the path and, on failure, the file's error text.
void CopyCheckWindow::exportCsv() {
    const QString path = m_exportPathPrompt ? m_exportPathPrompt() : QString();
    if (path.isEmpty()) return;
    QFile file(path);
    const bool ok =
        file.open(QIODevice::WriteOnly | QIODevice::Truncate) && m_store->exportCsv(file);
    toolkit::showText(m_historyMessage,
                      ok ? QStringLiteral("History written to %1.").arg(path)
                         : QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
}

}  // namespace ui
