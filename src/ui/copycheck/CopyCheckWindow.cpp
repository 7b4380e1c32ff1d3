/*
 * Runs the copy check: a Copy tab where the learner types what was played, and a History tab with
 * charts and a list of saved checks. When a player is attached, its recording arrives through
 * CopyCheckFeed as playbackStarted, characterKeyed and playbackEnded; these feed m_recorder and
 * then trigger check(). check() compares the copy with the record, saves through the CheckStore,
 * then shows the report and refreshes the history. refreshHistory rebuilds both charts and the
 * list from the store under the selected conditions filter. m_checking keeps the store's save
 * callback from refreshing a second time while check() runs.
 */
#include "ui/copycheck/CopyCheckWindow.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QValueAxis>
#include <limits>
#include <map>

#include "engine/PracticeText.h"
#include "practice/Generators.h"
#include "toolkit/Accessibility.h"
#include "toolkit/DateAxis.h"
#include "toolkit/ErrorRateChart.h"
#include "toolkit/PercentAxis.h"
#include "toolkit/Placing.h"
#include "training/CheckReport.h"
#include "training/HistoryCsv.h"
#include "training/WeakCharacters.h"
#include "ui/copycheck/CheckListModel.h"
#include "ui/copycheck/CopyCheckFeed.h"
#include "ui/training/PracticeSession.h"
#include "ui/training/TrainingCoordinator.h"

namespace ui {
namespace {

using toolkit::named;

// Setting the buddy ties the label to its field, so the label's text serves as the field's caption
// and the label hands focus to the field.
QLabel* labelFor(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

// band is handed to the recorder as the band settings for its checks; the second constructor
// supplies the session's.
CopyCheckWindow::CopyCheckWindow(training::HistoryDatabase& history, QWidget* parent,
                                 const audio::BandSettings* band)
    : QWidget(parent, Qt::Window),
      m_history(history),
      m_checks(history.store<training::CheckStore>()),
      m_recorder(m_checks, band) {
    setWindowTitle(QStringLiteral("Copy check"));
    setObjectName(QLatin1String(kWindowName));
    setAccessibleName(QStringLiteral("Copy check"));
    toolkit::readAsWindow(this);

    m_tabs = named(new QTabWidget, "tabs", QStringLiteral("Copy check"));
    m_copyBox = named(new QPlainTextEdit, "copyBox", QStringLiteral("Your copy:"));
    // A fixed-width font keeps the copy's characters in even columns, so they are easier to
    // compare with the result.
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
    // The summary stays hidden until the first result; announceResult then shows it.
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

    m_conditionsFilter = named(new QComboBox, "conditionsFilter", QStringLiteral("Show:"));
    m_conditionsFilter->addItems({QStringLiteral("All checks"), QStringLiteral("Clean checks"),
                                  QStringLiteral("Checks with band conditions")});
    m_checkList = named(new QTableView, "checkList", QStringLiteral("Checks"));
    // The model is parented to the list view, so it is deleted with the view.
    m_checkRows = new CheckListModel(m_checkList);
    m_checkList->setModel(m_checkRows);
    // The time, speed and accuracy as wide as they need, never wrapped; the conditions take
    // the rest.
    m_checkList->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_checkList->horizontalHeader()->setStretchLastSection(true);
    m_checkList->verticalHeader()->hide();
    m_checkList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_checkList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_checkList->setMinimumHeight(120);
    m_accuracyChart = named(new QChartView, "accuracyChart", QStringLiteral("Accuracy over time"));
    m_lastChecks = named(new QSpinBox, "lastChecks", QStringLiteral("Last checks:"));
    // The number of most recent checks used by the error-rate chart and by "Practise weak
    // characters": from 1 to 1000, 10 at the start.
    m_lastChecks->setRange(1, 1000);
    m_lastChecks->setValue(10);
    m_errorRateChart =
        named(new QChartView, "errorRateChart", QStringLiteral("Error rate per character"));
    m_exportButton = named(new QPushButton(QStringLiteral("Export CSV...")), "exportButton",
                           QStringLiteral("Export CSV..."));
    m_practiseButton = named(new QPushButton(QStringLiteral("Practise weak characters")),
                             "practiseButton", QStringLiteral("Practise weak characters"));
    // The button stays disabled until setPracticeTextTarget gives it somewhere to write.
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
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(labelFor(QStringLiteral("Show:"), m_conditionsFilter));
    filterRow->addWidget(m_conditionsFilter);
    filterRow->addStretch();
    historyLayout->addLayout(filterRow);
    historyLayout->addWidget(m_accuracyChart, 3);
    auto* lastRow = new QHBoxLayout;
    lastRow->addWidget(labelFor(QStringLiteral("Last checks:"), m_lastChecks));
    lastRow->addWidget(m_lastChecks);
    lastRow->addStretch();
    historyLayout->addLayout(lastRow);
    historyLayout->addWidget(m_errorRateChart, 3);
    historyLayout->addWidget(m_checkList, 1);
    auto* historyButtons = new QHBoxLayout;
    historyButtons->addWidget(m_exportButton);
    historyButtons->addWidget(m_practiseButton);
    historyButtons->addStretch();
    historyLayout->addLayout(historyButtons);
    historyLayout->addWidget(m_historyMessage);
    m_tabs->addTab(historyPage, QStringLiteral("History"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    resize(760, 800);

    // Cancelling the dialog returns an empty path, which exportCsv treats as "do nothing".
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
        // The shortcut clicks the button instead of calling check() directly, so it follows the
        // button's enabled state.
        connect(shortcut, &QShortcut::activated, m_checkButton, &QAbstractButton::click);
    }
    connect(m_clearButton, &QPushButton::clicked, this, &CopyCheckWindow::clearCopy);
    // Changing the number of checks or the filter redraws the whole History tab.
    connect(m_lastChecks, &QSpinBox::valueChanged, this, &CopyCheckWindow::refreshHistory);
    connect(m_conditionsFilter, &QComboBox::currentIndexChanged, this,
            &CopyCheckWindow::refreshHistory);
    connect(m_exportButton, &QPushButton::clicked, this, &CopyCheckWindow::exportCsv);
    connect(m_practiseButton, &QPushButton::clicked, this,
            &CopyCheckWindow::practiseWeakCharacters);

    // The time axis fits its ticks to the chart's width, known once the tab shows.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this, historyPage](int) {
        if (m_tabs->currentWidget() == historyPage) refreshHistory();
    });

    // A check held while the file was out of reach is saved later, on the store's timer.
    m_heldSaved = m_checks.onSaved([this](const training::CheckEntry&) {
        // While check() runs, showCheck does the refresh itself, so a save made during it is not
        // refreshed twice.
        if (m_checking) return;
        showStoreMessage();
        refreshHistory();
    });

    // The window opens with the store's current message and history already drawn.
    showStoreMessage();
    refreshHistory();
}

CopyCheckWindow::CopyCheckWindow(TrainingCoordinator& training, QWidget* parent)
    : CopyCheckWindow(training.history(), parent, &training.session().bandSettings()) {
    PracticeSession& session = training.session();
    setPracticeTextTarget(&session.practiceText());
    // The window is both the widget whose visibility gates the feed and the listener it forwards
    // to; the feed unregisters from the player when it is destroyed with the window.
    m_feed = std::make_unique<CopyCheckFeed>(*this, *this, session.player());
    // An exercise's text is set before the exercise begins: any later change is practice.
    connect(&training, &TrainingCoordinator::practiceTextChanged, this, [this] { setContext({}); });
}

CopyCheckWindow::~CopyCheckWindow() = default;

void CopyCheckWindow::beginCopy(const training::ExerciseContext& context) {
    setContext(context);
    bringToFront(*this);
    focusCopyBox();
    // Calling playbackStarted here restarts the recorder and clears the copy box, so a new
    // exercise never inherits the last copy.
    playbackStarted();
}

void CopyCheckWindow::setPracticeTextTarget(practice::PracticeTextTarget* target) {
    m_target = target;
    m_practiseButton->setEnabled(target != nullptr);
}

void CopyCheckWindow::playbackStarted() {
    m_recorder.playbackStarted();
    // The box is emptied at each playback start so that the new copy is not mixed with the
    // previous one.
    m_copyBox->clear();
}

void CopyCheckWindow::characterKeyed(std::uint8_t code, const engine::KeyingSettings& settings) {
    m_recorder.characterKeyed(code, settings);
}

void CopyCheckWindow::playbackEnded() {
    m_recorder.playbackEnded();
    // A check runs automatically when playback ends, usually with an empty copy; the learner
    // checks again after typing.
    check();
}

void CopyCheckWindow::check() {
    // The flag is raised only around the recorder's check, the step that may save and fire the
    // onSaved callback.
    m_checking = true;
    const training::CheckSaving saving = m_recorder.check(m_copyBox->toPlainText());
    m_checking = false;
    showCheck(saving);
}

void CopyCheckWindow::clearCopy() {
    m_copyBox->clear();
}

void CopyCheckWindow::focusCopyBox() {
    m_tabs->setCurrentIndex(0);
    m_copyBox->setFocus(Qt::OtherFocusReason);
}

void CopyCheckWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    focusCopyBox();
}

void CopyCheckWindow::showCheck(training::CheckSaving saving) {
    // The report is built from the recorder's latest comparison and the keying settings of the
    // record it checked against.
    const training::CheckReport report(m_recorder.result(), m_recorder.record().settings());
    m_resultView->setHtml(report.html());
    m_resultText->setPlainText(report.plainText());
    announceResult(report.summary());
    // A check that was not saved leaves the store message and the History tab as they were.
    if (saving == training::CheckSaving::NotSaved) return;
    showStoreMessage();
    refreshHistory();
}

void CopyCheckWindow::announceResult(const QString& summary) {
    toolkit::showText(m_resultSummary, summary);
    // The visibility is read before show() so that a summary already on screen can be announced
    // again below.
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
    toolkit::showText(m_storeMessage, m_history.message());
    // An empty message hides the label, so no blank line is left under the result.
    m_storeMessage->setVisible(!m_history.message().isEmpty());
}

// Builds a new chart each time rather than editing the old one, so no series or axes from a
// previous filter stay behind.
void CopyCheckWindow::refreshHistory() {
    auto* accuracy = new QChart;
    accuracy->setTitle(QStringLiteral("Accuracy over time"));
    // Points are grouped by speed, giving one line per wpm; the map orders the legend from the
    // slowest to the fastest.
    std::map<std::int32_t, QList<QPointF>> bySpeed;
    // The extremes start at opposite limits so that the first point sets both; e.g. checks at 1000
    // and 5000 ms give an axis from 1000 to 5000.
    qint64 firstMs = std::numeric_limits<qint64>::max();
    qint64 lastMs = std::numeric_limits<qint64>::min();
    const training::ConditionsFilter filter = conditionsFilter();
    for (const training::AccuracyPoint& p : m_checks.accuracyOverTime(filter)) {
        firstMs = std::min(firstMs, p.checkedAtMs);
        lastMs = std::max(lastMs, p.checkedAtMs);
        // Accuracy is stored as a fraction and plotted as a percentage, e.g. 0.875 becomes 87.5.
        bySpeed[p.wpm].append(QPointF(static_cast<qreal>(p.checkedAtMs), p.accuracy * 100.0));
    }
    // With no checks, the axis spans the current instant alone, so it still has valid ends.
    if (bySpeed.empty()) firstMs = lastMs = QDateTime::currentMSecsSinceEpoch();
    // The chart view's current width goes to the date axis, which fits its ticks to it; this is
    // why the tab's currentChanged also refreshes.
    QDateTimeAxis* time = toolkit::makeDateAxis(firstMs, lastMs, m_accuracyChart->width());
    QValueAxis* percentAxis = toolkit::makePercentAxis(QStringLiteral("Accuracy (%)"));
    accuracy->addAxis(time, Qt::AlignBottom);
    accuracy->addAxis(percentAxis, Qt::AlignLeft);
    for (auto& [wpm, points] : bySpeed) {
        auto* series = new QLineSeries;
        series->setName(QStringLiteral("%1 wpm").arg(wpm));
        // Point markers are drawn only for a line with fewer than 50 points; denser lines show
        // just the line.
        series->setPointsVisible(points.size() < 50);
        series->replace(points);
        accuracy->addSeries(series);
        series->attachAxis(time);
        series->attachAxis(percentAxis);
    }
    // Beside the plot, the speeds leave the accuracy axis the height its title needs.
    accuracy->legend()->setAlignment(Qt::AlignRight);
    QChart* oldAccuracy = m_accuracyChart->chart();
    m_accuracyChart->setChart(accuracy);
    // A chart view releases its previous chart without deleting it, so the old chart is freed here
    // after the swap.
    delete oldAccuracy;

    std::vector<toolkit::ErrorBar> bars;
    // The bars use the same filter as the accuracy chart, over the last m_lastChecks checks.
    for (const training::CharErrorRate& r : m_checks.errorRates(m_lastChecks->value(), filter)) {
        bars.push_back({training::displayCharacter(r.code), r.rate()});
    }
    toolkit::showErrorRates(
        *m_errorRateChart,
        QStringLiteral("Error rate per character, last %1 checks").arg(m_lastChecks->value()),
        bars);
    // The list shows every check that passes the filter, not just the last N.
    m_checkRows->setChecks(m_checks.checks(filter));
}

training::ConditionsFilter CopyCheckWindow::conditionsFilter() const {
    constexpr training::ConditionsFilter kFilters[] = {training::ConditionsFilter::All,
                                                       training::ConditionsFilter::Clean,
                                                       training::ConditionsFilter::WithConditions};
    // The combo's entries must stay in this array's order; max(0, …) turns a missing selection
    // (-1) into "All checks".
    return kFilters[std::max(0, m_conditionsFilter->currentIndex())];
}

void CopyCheckWindow::practiseWeakCharacters() {
    if (!m_target) return;
    // The weights come from the error rates of the last m_lastChecks checks; a weights list with
    // no entries means there is nothing to practise.
    const auto weights = training::weakCharacterWeights(m_checks.errorRates(m_lastChecks->value()));
    if (weights.empty()) {
        toolkit::showText(m_historyMessage,
                          QStringLiteral("No errors in the last %1 checks: nothing to practise.")
                              .arg(m_lastChecks->value()));
        return;
    }
    // The generated groups are written into the practice text target, replacing what the main
    // window was set to practise.
    practice::runWeightedGroups(weights, *m_target);
    toolkit::showText(
        m_historyMessage,
        QStringLiteral("The practice text now holds groups of your weak characters."));
}

void CopyCheckWindow::exportCsv() {
    const QString path = m_exportPathPrompt ? m_exportPathPrompt() : QString();
    if (path.isEmpty()) return;
    QFile file(path);
    // The export runs only if the file opened; errorString then explains either failure. The CSV
    // follows the filter shown on the History tab.
    const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    training::exportCsv(m_history, file, conditionsFilter());
    toolkit::showText(m_historyMessage,
                      ok ? QStringLiteral("History written to %1.").arg(path)
                         : QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
}

}  // namespace ui
