/*
 * Runs the speed drill window: a run of callsigns, words or characters is keyed one item at a time
 * by a private player at the run's current speed, and the learner types each answer. startRun
 * builds the item source and the run, nextItem and keyItem key an item, and checkAnswer grades it
 * and arms a single-shot delay that leads back to nextItem. finishRun saves the run to the drill
 * store and refreshes the History tab. Reaction times come from a playback watcher on the drill
 * player, a key-press filter on the answer box and an elapsed timer. A playback starting on the
 * main session player stops the drill player, and keying an item stops the main player.
 */
#include "ui/drill/SpeedDrillWindow.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeAxis>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <chrono>
#include <functional>

#include "engine/PracticeText.h"
#include "engine/SpeedFigures.h"
#include "practice/DrillItems.h"
#include "toolkit/Accessibility.h"
#include "toolkit/DateAxis.h"
#include "toolkit/Dispatch.h"
#include "toolkit/Placing.h"
#include "toolkit/SpeedBox.h"
#include "training/CheckReport.h"
#include "training/CourseStore.h"
#include "training/KochCourse.h"
#include "ui/drill/DrillTimers.h"
#include "ui/training/PracticeSession.h"
#include "ui/training/TrainingCoordinator.h"

namespace ui {
namespace {

using toolkit::named;

// Word-wrapped label registered with readShownText under role; the window uses Notification for
// labels that change during a run and StaticText for summaries and history outcomes.
QLabel* shownText(const char* name, const QString& label, QAccessible::Role role) {
    auto* shown = named(new QLabel, name, label);
    shown->setWordWrap(true);
    toolkit::readShownText(shown, role);
    return shown;
}

// Indexed by the current index of both mode combo boxes, so its order must match modeNames(); the
// first entry supplies the form's opening defaults.
constexpr training::DrillMode kModes[] = {
    training::DrillMode::Callsigns, training::DrillMode::Words, training::DrillMode::Characters};

// A static list, so each call returns the same object; it fills both combo boxes and titles the
// history chart.
const QStringList& modeNames() {
    static const QStringList names{QStringLiteral("Callsigns"), QStringLiteral("Words"),
                                   QStringLiteral("Characters")};
    return names;
}

// A read-only table with no rows and one column per header, whose last column stretches to fill
// the remaining width.
QTableWidget* namedTable(const char* name, const QString& label, const QStringList& headers) {
    auto* table = named(new QTableWidget(0, static_cast<int>(headers.size())), name, label);
    table->setHorizontalHeaderLabels(headers);
    // Each column as wide as its title and cells need, so that no date or title is cut.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return table;
}

// Fills row from cells, left to right. The row must already exist, so callers set the row count
// first; the table takes ownership of each new item.
void setRow(QTableWidget* table, int row, const QStringList& cells) {
    for (int column = 0; column < cells.size(); ++column) {
        table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
}

// Monotonic nanoseconds, unaffected by wall-clock changes; installed as m_keyPressNs to stamp the
// first key press of an item.
std::int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Short date and time of a millisecond epoch stamp, in local time and in the user's locale.
QString shortDateTime(qint64 ms) {
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms), QLocale::ShortFormat);
}

// Formats a stored speed for the device recorded with that run, not for the session's current
// device.
QString storedSpeed(std::int32_t wpm, engine::OutputDevice device) {
    return QString::fromStdString(engine::speedCell(device, wpm));
}

// What the history chart shows, for those who cannot see it.
QString describeRuns(const std::vector<training::DrillRunPoint>& runs) {
    // Best score and top speed are maxima over all runs and may come from different runs. For
    // example, scores 12, 30 and 18 report a best score of 30. The date range takes the first and
    // last entries, relying on the runs being oldest first.
    if (runs.empty()) return QStringLiteral("No run yet.");
    std::int64_t topScore = 0;
    std::int32_t topWpm = 0;
    for (const training::DrillRunPoint& run : runs) {
        topScore = std::max(topScore, run.score);
        topWpm = std::max(topWpm, run.topWpm);
    }
    return QStringLiteral("%1 runs from %2 to %3, best score %4, top speed %5 wpm.")
        .arg(runs.size())
        .arg(shortDateTime(runs.front().ranAtMs), shortDateTime(runs.back().ranAtMs))
        .arg(topScore)
        .arg(topWpm);
}

// The score (left axis) and top speed (right axis) of runs, oldest first, over a date axis
// fitted to a chart widthPx wide.
QChart* historyChart(const std::vector<training::DrillRunPoint>& runs, const QString& modeName,
                     int widthPx) {
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("%1: score and top speed").arg(modeName));
    auto* score = new QLineSeries;
    score->setName(QStringLiteral("Score"));
    auto* speed = new QLineSeries;
    speed->setName(QStringLiteral("Top speed (wpm)"));
    // These floors keep the axes usable when there are no runs or only zero scores: the score axis
    // spans at least 0 to 10, and the speed axis at least 0 to kDrillMinWpm + 5.
    qreal topScore = 10;
    std::int32_t topWpm = training::kDrillMinWpm;
    for (const training::DrillRunPoint& run : runs) {
        score->append(static_cast<qreal>(run.ranAtMs), static_cast<qreal>(run.score));
        speed->append(static_cast<qreal>(run.ranAtMs), run.topWpm);
        topScore = std::max(topScore, static_cast<qreal>(run.score));
        topWpm = std::max(topWpm, run.topWpm);
    }
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    // With no runs, the date axis collapses to the present moment; otherwise it spans the first
    // run to the last.
    QDateTimeAxis* time =
        toolkit::makeDateAxis(runs.empty() ? nowMs : runs.front().ranAtMs,
                              runs.empty() ? nowMs : runs.back().ranAtMs, widthPx);
    auto* scoreAxis = new QValueAxis;
    scoreAxis->setTitleText(QStringLiteral("Score"));
    scoreAxis->setRange(0, topScore);
    auto* speedAxis = new QValueAxis;
    speedAxis->setTitleText(QStringLiteral("Top speed (wpm)"));
    // Five wpm of headroom keeps the top-speed line off the upper edge; applyNiceNumbers below may
    // widen both ranges further.
    speedAxis->setRange(0, topWpm + 5);
    // Every axis is in the chart before a series attaches to it, and each series is added before
    // attachAxis, since QtCharts needs both in the chart for the attachment.
    chart->addAxis(time, Qt::AlignBottom);
    for (QValueAxis* axis : {scoreAxis, speedAxis}) {
        axis->setLabelFormat(QStringLiteral("%d"));
        axis->applyNiceNumbers();
    }
    chart->addAxis(scoreAxis, Qt::AlignLeft);
    chart->addAxis(speedAxis, Qt::AlignRight);
    for (QLineSeries* series : {score, speed}) {
        // Point markers are drawn only for fewer than 50 runs; with more, they would crowd the
        // lines.
        series->setPointsVisible(runs.size() < 50);
        chart->addSeries(series);
        series->attachAxis(time);
    }
    score->attachAxis(scoreAxis);
    speed->attachAxis(speedAxis);
    return chart;
}

}  // namespace

// Returns the first readable of three candidates, in order: share/ beside the binary's directory,
// the platform's generic data locations, then a data directory fixed at build time. It returns an
// empty string when none is readable, and startRun then tells the learner.
QString drillWordListPath() {
    const QString name = QStringLiteral("dravelkine/drill-words.txt");
    const QString candidates[] = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/") + name,
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, name),
        QStringLiteral(DRAVELKINE_SOURCE_DATA_DIR "/drill-words.txt"),
    };
    for (const QString& path : candidates) {
        // QStandardPaths::locate gives an empty string when nothing is found, which is why empty
        // candidates are skipped.
        if (!path.isEmpty() && QFileInfo(path).isReadable()) return path;
    }
    return {};
}

// Calls a function when a playback starts or ends.
class SpeedDrillWindow::PlaybackWatch : public engine::KeyingRecord {
public:
    // Either callback may be empty, and that event is then ignored; keyed characters are always
    // ignored.
    PlaybackWatch(std::function<void()> started, std::function<void()> ended)
        : m_started(std::move(started)), m_ended(std::move(ended)) {}
    void playbackStarted() override {
        if (m_started) m_started();
    }
    void characterKeyed(std::uint8_t, const engine::KeyingSettings&) override {}
    void playbackEnded() override {
        if (m_ended) m_ended();
    }

private:
    std::function<void()> m_started;
    std::function<void()> m_ended;
};

SpeedDrillWindow::SpeedDrillWindow(TrainingCoordinator& training, Clock clock, QWidget* parent)
    : QWidget(parent, Qt::Window), m_training(training) {
    setWindowTitle(QStringLiteral("Speed drill"));
    setObjectName(QLatin1String(kWindowName));
    setAccessibleName(QStringLiteral("Speed drill"));
    toolkit::readAsWindow(this);

    m_mode = named(new QComboBox, "mode", QStringLiteral("Mode:"));
    m_mode->addItems(modeNames());
    // The form opens with the first mode's defaults. Later, only the run length follows a mode
    // change, through the currentIndexChanged connection below.
    const training::DrillSettings defaults = training::defaultSettings(kModes[0]);
    m_startSpeed =
        toolkit::namedSpinBox("startSpeed", QStringLiteral("Start speed (wpm):"),
                              training::kDrillMinWpm, training::kDrillMaxWpm, defaults.startWpm);
    // The lambda asks the session for its output device each time it is called, not once here.
    toolkit::showParisBeside(m_startSpeed, [this] { return m_training.session().outputDevice(); });
    m_runLength = toolkit::namedSpinBox("runLength", QStringLiteral("Run length (items):"), 1, 1000,
                                        defaults.runLength);
    m_stepUp = toolkit::namedSpinBox("stepUp", QStringLiteral("Step up (wpm):"), 0, 20,
                                     defaults.stepUpWpm);
    m_stepDown = toolkit::namedSpinBox("stepDown", QStringLiteral("Step down (wpm):"), 0, 20,
                                       defaults.stepDownWpm);
    m_startButton =
        named(new QPushButton(QStringLiteral("Start")), "startButton", QStringLiteral("Start"));
    m_answer = named(new QLineEdit, "answer", QStringLiteral("Answer:"));
    // The answer box and Replay stay disabled until a run starts; startRun and nextItem enable
    // them.
    m_answer->setEnabled(false);
    m_replayButton = named(new QPushButton(QStringLiteral("Replay (F9)")), "replayButton",
                           QStringLiteral("Replay (F9)"));
    m_replayButton->setShortcut(QKeySequence(Qt::Key_F9));
    m_replayButton->setEnabled(false);
    m_result = shownText("result", QStringLiteral("Last answer"), QAccessible::Notification);
    m_speed = shownText("speed", QStringLiteral("Speed"), QAccessible::Notification);
    m_score = shownText("score", QStringLiteral("Score"), QAccessible::Notification);
    m_message = shownText("message", QStringLiteral("Message"), QAccessible::Notification);
    m_summary = shownText("summary", QStringLiteral("Summary"), QAccessible::StaticText);
    m_missed = namedTable("missed", QStringLiteral("Missed items"),
                          {QStringLiteral("Sent"), QStringLiteral("Typed")});
    m_reactions = namedTable("reactions", QStringLiteral("Mean reaction time per character"),
                             {QStringLiteral("Character"), QStringLiteral("Mean reaction (ms)")});
    // Hidden until a finished run has reaction means to show.
    m_reactions->hide();
    m_tabs = named(new QTabWidget, "tabs", QStringLiteral("Speed drill"));
    m_historyMode = named(new QComboBox, "historyMode", QStringLiteral("History mode:"));
    m_historyMode->addItems(modeNames());
    m_historyChart =
        named(new QChartView, "historyChart", QStringLiteral("Score and top speed over time"));
    m_historyChart->setRenderHint(QPainter::Antialiasing);
    toolkit::readAsChart(m_historyChart);
    m_historyChart->setMinimumSize(480, 340);
    m_bestRuns = namedTable(
        "bestRuns", QStringLiteral("Best runs"),
        {QStringLiteral("Date"), QStringLiteral("Score"), QStringLiteral("Top speed (wpm)"),
         QStringLiteral("Final speed (wpm)"), QStringLiteral("Accuracy")});
    m_historyMessage =
        shownText("historyMessage", QStringLiteral("History message"), QAccessible::StaticText);
    // Single-shot: each answer that does not end the run arms one delay of kNextItemDelayMs, after
    // which nextItem keys the following item.
    m_nextTimer = named(new QTimer(this), "nextTimer");
    m_nextTimer->setSingleShot(true);
    m_nextTimer->setInterval(kNextItemDelayMs);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Mode:"), m_mode);
    form->addRow(QStringLiteral("Start speed (wpm):"), m_startSpeed);
    form->addRow(QStringLiteral("Run length (items):"), m_runLength);
    form->addRow(QStringLiteral("Step up (wpm):"), m_stepUp);
    form->addRow(QStringLiteral("Step down (wpm):"), m_stepDown);
    auto* drillPage = new QWidget;
    auto* layout = new QVBoxLayout(drillPage);
    layout->addLayout(form);
    layout->addWidget(m_startButton);
    auto* answerRow = new QFormLayout;
    answerRow->addRow(QStringLiteral("Answer:"), m_answer);
    layout->addLayout(answerRow);
    layout->addWidget(m_replayButton);
    layout->addWidget(m_result);
    auto* figures = new QHBoxLayout;
    figures->addWidget(m_speed);
    figures->addWidget(m_score);
    layout->addLayout(figures);
    layout->addWidget(m_message);
    layout->addWidget(m_summary);
    layout->addWidget(m_missed);
    layout->addWidget(m_reactions);
    m_tabs->addTab(drillPage, QStringLiteral("Drill"));

    auto* historyPage = new QWidget;
    auto* historyLayout = new QVBoxLayout(historyPage);
    auto* historyForm = new QFormLayout;
    historyForm->addRow(QStringLiteral("History mode:"), m_historyMode);
    historyLayout->addLayout(historyForm);
    historyLayout->addWidget(m_historyChart, 1);
    historyLayout->addWidget(m_historyMessage);
    historyLayout->addWidget(m_bestRuns, 1);
    m_tabs->addTab(historyPage, QStringLiteral("History"));
    (new QVBoxLayout(this))->addWidget(m_tabs);
    // Room for the chart and the ten best runs below it.
    resize(640, 760);

    // The drill player is wired to the main session's output, speech, UI and band outlets, with
    // its own text, settings, monitor and timers.
    const PracticeSession::Outlets outlets = m_training.session().outlets();
    // With Clock::Real, the drill player gets DrillTimers whose ticks step it. Otherwise m_timers
    // stays null, the player gets nullptr for its timers, and keyItem plays each item through in
    // one call.
    if (clock == Clock::Real) {
        // The lambda dereferences m_player only when a tick fires, which is after the player below
        // has been created.
        m_timers = std::make_unique<DrillTimers>(this, [this] { m_player->nextTick(); });
    }
    m_player = std::make_unique<audio::Player>(
        audio::Player::Ports{m_text, m_settings, m_monitor, m_timers.get(), outlets.output,
                             outlets.speech, outlets.ui, outlets.band});
    // The gate is set up only once the player exists, because it captures the player by reference.
    if (m_timers) m_timers->followSteps(*m_player);
    // A replaceable stamp source for key presses, set to steadyNowNs here.
    m_keyPressNs = steadyNowNs;
    // The filter stamps the first real key press of each item; see eventFilter.
    m_answer->installEventFilter(this);
    // At the end of each drill playback this sets the two reaction anchors: the elapsed timer used
    // for whole answers, and the output's heard end of the last tone used for first-key reactions.
    m_keyingEnd = std::make_unique<PlaybackWatch>(nullptr, [this] {
        // The keying ends when its last step has been heard, not when it was placed.
        m_player->whenStepEnds([this] { m_sinceKeyed.start(); });
        m_heardEndNs = m_training.session().outlets().output.lastToneHeardEndNs();
    });
    m_player->addRecordListener(*m_keyingEnd);
    // When the main session player starts a playback, a running drill item is stopped, so the two
    // never key at once; keyItem does the reverse.
    m_mainStarted = std::make_unique<PlaybackWatch>(
        [this] {
            if (m_player->state().Running) m_player->stop();
        },
        nullptr);
    // Removed again in the destructor, since the watcher is owned by this window.
    m_training.session().player().addRecordListener(*m_mainStarted);

    // A mode change resets the run length to that mode's default; the other fields keep their
    // values.
    connect(m_mode, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_runLength->setValue(training::defaultRunLength(kModes[index]));
    });
    connect(m_startButton, &QPushButton::clicked, this, &SpeedDrillWindow::startRun);
    connect(m_answer, &QLineEdit::returnPressed, this, &SpeedDrillWindow::checkAnswer);
    connect(m_replayButton, &QPushButton::clicked, this, &SpeedDrillWindow::replayItem);
    connect(m_nextTimer, &QTimer::timeout, this, &SpeedDrillWindow::nextItem);
    connect(m_historyMode, &QComboBox::currentIndexChanged, this, &SpeedDrillWindow::showHistory);
    // Switching to the History tab (index 1) redraws it, so runs saved since the last drawing
    // appear.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1) showHistory();
    });
    // Escape ends a run early from anywhere in the window; between runs, endRun does nothing.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &SpeedDrillWindow::endRun);
}

// Both listeners are removed in the body, before the members m_player and the watchers are
// destroyed, so no playback event can reach a destroyed watcher.
SpeedDrillWindow::~SpeedDrillWindow() {
    m_player->removeRecordListener(*m_keyingEnd);
    m_training.session().player().removeRecordListener(*m_mainStarted);
}

// Only the first key press while an item is out is stamped, and it must be a non-modifier press
// that is not an auto-repeat. Later presses keep that stamp until keyItem resets it. The event
// always passes on, so typing is unaffected.
bool SpeedDrillWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_answer && event->type() == QEvent::KeyPress && m_run && m_run->current() &&
        !m_firstKeyNs) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool modifierOnly = key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control ||
                                  key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta ||
                                  key->key() == Qt::Key_AltGr;
        if (!modifierOnly && !key->isAutoRepeat()) m_firstKeyNs = m_keyPressNs();
    }
    return QWidget::eventFilter(watched, event);
}

std::optional<std::int64_t> SpeedDrillWindow::reactionMs() const {
    // A character's reaction runs from its end as heard to the first key press; a press before
    // that end (the learner knew it from its start) counts as no delay at all.
    if (m_run && m_run->reactsOnFirstKey() && m_heardEndNs && m_firstKeyNs) {
        // Example: a heard end at 2,000,000,000 ns and a first key at 2,350,999,999 ns give 350
        // ms, since the division truncates; a key at 1,900,000,000 ns clamps to 0.
        return std::max<std::int64_t>(*m_firstKeyNs - *m_heardEndNs, 0) / 1'000'000;
    }
    // Without an audio clock, or for a whole word: from the end of the keying to Enter.
    if (m_sinceKeyed.isValid()) return m_sinceKeyed.elapsed();
    return std::nullopt;
}

// The message line, used for run notes and for the outcome of saving.
void SpeedDrillWindow::say(const QString& text) {
    toolkit::showText(m_message, text);
}

void SpeedDrillWindow::startRun() {
    const std::optional<engine::KeyingSettings> base = m_training.session().currentSettings();
    // Without current keying settings from the session, no run starts and nothing on screen
    // changes.
    if (!base) return;
    training::DrillSettings settings;
    settings.mode = kModes[m_mode->currentIndex()];
    settings.startWpm = m_startSpeed->value();
    settings.runLength = m_runLength->value();
    settings.stepUpWpm = m_stepUp->value();
    settings.stepDownWpm = m_stepDown->value();

    std::unique_ptr<training::DrillItemSource> items;
    QString note;
    switch (settings.mode) {
        case training::DrillMode::Callsigns: {
            // The contest call list is read once per window and kept even when empty; an empty
            // list makes each Callsigns run fall back to generated calls.
            if (!m_callList) {
                m_callList = practice::readCallList(std::string(practice::kContestCallListPath));
            }
            std::vector<std::string> calls = *m_callList;
            if (calls.empty()) {
                // Calls are generated from the session's random source, with the run length passed
                // as the size.
                calls = practice::generateCalls(settings.runLength, m_training.random());
                // The note about the missing list is given only on the first such run in this
                // window.
                if (!m_toldNoCallList) {
                    note = QStringLiteral("The call list %1 was not found: the calls are made up.")
                               .arg(QString::fromUtf8(practice::kContestCallListPath.data(),
                                                      practice::kContestCallListPath.size()));
                    m_toldNoCallList = true;
                }
            }
            items = std::make_unique<training::ListItems>(std::move(calls));
            break;
        }
        case training::DrillMode::Words: {
            const QString path = drillWordListPath();
            std::vector<std::string> words;
            // The word list is read again on every Words run. If it is missing or empty, the start
            // is abandoned before any run state or widget changes.
            if (!path.isEmpty()) words = practice::readWordList(path.toStdString());
            if (words.empty()) {
                say(QStringLiteral("The word list drill-words.txt was not found."));
                return;
            }
            items = std::make_unique<training::ListItems>(std::move(words));
            break;
        }
        case training::DrillMode::Characters: {
            // The characters are the drill set of the learner's current lesson, taken from the
            // course store's progress.
            const training::CourseProgress progress =
                m_training.history().store<training::CourseStore>().progress();
            items = std::make_unique<training::CharacterItems>(
                training::drillCharacterSet(training::currentLesson(progress)));
            break;
        }
    }

    // From here the run is committed. The base settings are copied so that later session changes
    // do not alter this run's keying, and every item is keyed from m_base.
    m_base = *base;
    m_run.emplace(settings, std::move(items));
    // The run keeps the note as its message; finishRun replaces it with the outcome of saving.
    m_run->setMessage(note.toStdString());
    // The last run's messages go with it: a screen reader would take them as news of this one.
    say(note);
    m_missed->setRowCount(0);
    m_reactions->setRowCount(0);
    m_reactions->hide();
    toolkit::showText(m_summary, QString());
    toolkit::showText(m_result, QString());
    // The settings form and Start stay locked while the run lasts; finishRun unlocks them.
    for (QWidget* choice : std::initializer_list<QWidget*>{m_mode, m_startSpeed, m_runLength,
                                                           m_stepUp, m_stepDown, m_startButton}) {
        choice->setEnabled(false);
    }
    m_answer->setEnabled(true);
    showProgress();
    // The first item is keyed at once; later items follow through m_nextTimer after each answer.
    nextItem();
}

// Called once from startRun and then by the delay timer after each answer; when the source yields
// no further item, the run is finished and saved.
void SpeedDrillWindow::nextItem() {
    if (!m_run) return;
    if (!m_run->nextItem(m_training.random())) {
        finishRun();
        return;
    }
    m_replayButton->setEnabled(true);
    keyItem();
}

// Keys the current item on the drill player at the run's current speed; replayItem uses it too.
void SpeedDrillWindow::keyItem() {
    audio::Player& main = m_training.session().player();
    // Stops the main session player, so only the drill is heard.
    if (main.state().Running) main.stop();
    engine::KeyingSettings step = m_base;
    step.wpm = m_run->currentWpm();
    // Character spacing equals the character speed, so no slower spacing stretches the gaps.
    step.spacingWpm = step.wpm;
    step.voice = engine::VoicePlacement::None;  // a spoken character gives the answer away
    step.hideText = false;
    // Each keying sounds the item once; hearing it again goes through Replay, which keys it anew.
    step.repeat = false;
    m_settings.set(step);
    m_text.assign(*m_run->current());
    // The reaction anchors are cleared before playback, so values from the previous item are never
    // used.
    m_sinceKeyed.invalidate();
    m_heardEndNs.reset();
    m_firstKeyNs.reset();
    m_answer->setFocus();
    // With real timers, the player is stepped through the item tick by tick; without them, the
    // whole item is played in one call.
    toolkit::runGuarded([this] {
        if (m_timers) {
            m_player->playFromStart();
        } else {
            m_player->playThrough();
        }
    });
}

// Enter in the answer box: stops any keying still sounding, grades the typed text with its
// reaction time, shows and beeps the result, then either finishes the run or arms the next-item
// delay.
void SpeedDrillWindow::checkAnswer() {
    // Enter with no run, or with no item out, is ignored.
    if (!m_run || !m_run->current()) return;
    if (m_player->state().Running) m_player->stop();
    // Typed text is converted to CP1252, the encoding the run's items and results are held in, as
    // the fromCp1252 calls below show.
    const std::string typed = engine::toCp1252(m_answer->text());
    // reactionMs is read before the answer box or the anchors change; it may be empty, and the run
    // takes it as an optional.
    const training::DrillItemResult result = m_run->answer(typed, reactionMs());
    toolkit::showText(m_result,
                      QStringLiteral("Sent %1, typed %2: %3")
                          .arg(engine::fromCp1252(result.sent), engine::fromCp1252(result.typed),
                               result.right ? QStringLiteral("right") : QStringLiteral("wrong")));
    m_training.session().outlets().output.beep(result.right ? kRightBeepHz : kWrongBeepHz, kBeepMs);
    m_answer->clear();
    // Replay is offered only until the item is answered; nextItem enables it again.
    m_replayButton->setEnabled(false);
    showProgress();
    if (m_run->finished()) {
        finishRun();
    } else {
        m_nextTimer->start();
    }
}

// Does nothing unless the run allows a replay of the current item. The button stays off afterwards
// until the next item.
void SpeedDrillWindow::replayItem() {
    if (!m_run || !m_run->replay()) return;
    m_replayButton->setEnabled(false);
    keyItem();
}

// Escape: stops the pending delay and any keying, marks the run as ended early and finishes it, so
// the items already answered are still saved.
void SpeedDrillWindow::endRun() {
    if (!m_run) return;
    m_nextTimer->stop();
    if (m_player->state().Running) m_player->stop();
    m_run->endEarly();
    finishRun();
}

// The speed uses the device of the run's base settings; the count is answered items out of the run
// length.
void SpeedDrillWindow::showProgress() {
    const training::DrillSummary now = m_run->summary();
    toolkit::showText(
        m_speed,
        QStringLiteral("Speed: %1")
            .arg(QString::fromStdString(engine::speedText(m_base.device, m_run->currentWpm()))));
    toolkit::showText(m_score, QStringLiteral("Score: %1, item %2 of %3")
                                   .arg(now.score)
                                   .arg(now.answered)
                                   .arg(m_run->settings().runLength));
}

void SpeedDrillWindow::finishRun() {
    if (!m_run) return;
    const training::DrillSummary summary = m_run->summary();
    // Formats a speed for the run's base device, as used in the summary line.
    const auto aside = [this](std::int32_t wpm) {
        return QString::fromStdString(engine::speedAside(m_base.device, wpm));
    };
    toolkit::showText(m_summary, QStringLiteral("Run over: score %1, top speed %2, final speed %3,"
                                                " accuracy %4, %5 of %6 right")
                                     .arg(summary.score)
                                     .arg(aside(summary.topWpm), aside(summary.finalWpm),
                                          training::formatPercent(summary.accuracy))
                                     .arg(summary.right)
                                     .arg(summary.answered));
    // One row per missed item, showing what was sent and what was typed.
    m_missed->setRowCount(static_cast<int>(summary.missed.size()));
    for (int row = 0; row < m_missed->rowCount(); ++row) {
        const training::DrillItemResult& item = summary.missed[static_cast<std::size_t>(row)];
        setRow(m_missed, row, {engine::fromCp1252(item.sent), engine::fromCp1252(item.typed)});
    }
    showReactions(summary);
    // A run with no answered item is not saved, and the History tab is left as it is.
    if (summary.answered > 0) {
        training::HistoryDatabase& history = m_training.history();
        const bool saved = history.store<training::DrillStore>().save(
            m_run->record(QDateTime::currentDateTimeUtc(), m_base.device));
        // If saving fails, the history database's own message replaces the run's note.
        m_run->setMessage(saved ? "The run is saved in the history."
                                : history.message().toStdString());
        say(QString::fromStdString(m_run->message()));
        // The history shows the mode just run; a change of mode redraws it by itself.
        if (m_historyMode->currentIndex() == m_mode->currentIndex()) {
            showHistory();
        } else {
            m_historyMode->setCurrentIndex(m_mode->currentIndex());
        }
    }
    // The run is dropped only after its summary, record and message have all been used above.
    m_run.reset();
    m_answer->setEnabled(false);
    m_replayButton->setEnabled(false);
    for (QWidget* choice : std::initializer_list<QWidget*>{m_mode, m_startSpeed, m_runLength,
                                                           m_stepUp, m_stepDown, m_startButton}) {
        choice->setEnabled(true);
    }
    m_startButton->setFocus();
}

void SpeedDrillWindow::showReactions(const training::DrillSummary& summary) {
    // Slowest first: the characters to practise lead the table.
    std::vector<std::pair<char, double>> means(summary.meanReactionMs.begin(),
                                               summary.meanReactionMs.end());
    // stable_sort keeps the source order among equal means.
    std::stable_sort(means.begin(), means.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    m_reactions->setRowCount(static_cast<int>(means.size()));
    for (int row = 0; row < m_reactions->rowCount(); ++row) {
        const auto& [character, meanMs] = means[static_cast<std::size_t>(row)];
        setRow(m_reactions, row,
               {engine::fromCp1252(std::string(1, character)),
                QString::number(static_cast<qint64>(meanMs + 0.5))});
    }
    // The table is shown only when at least one reaction was measured.
    m_reactions->setVisible(!means.empty());
}

// Redraws the chart and the best-runs table for the mode chosen in History mode, from the drill
// store.
void SpeedDrillWindow::showHistory() {
    const training::DrillMode mode = kModes[m_historyMode->currentIndex()];
    training::DrillStore& store = m_training.history().store<training::DrillStore>();
    const std::vector<training::DrillRunPoint> runs = store.runsOverTime(mode);
    m_historyChart->setAccessibleDescription(describeRuns(runs));
    // setChart leaves the previous chart alive, so it is deleted here after the swap; deleting it
    // first would leave the view holding a freed chart.
    QChart* old = m_historyChart->chart();
    m_historyChart->setChart(
        historyChart(runs, modeNames()[m_historyMode->currentIndex()], m_historyChart->width()));
    delete old;

    // At most kBestRuns rows.
    const std::vector<training::DrillRunPoint> best = store.bestRuns(mode, kBestRuns);
    m_bestRuns->setRowCount(static_cast<int>(best.size()));
    for (int row = 0; row < m_bestRuns->rowCount(); ++row) {
        const training::DrillRunPoint& run = best[static_cast<std::size_t>(row)];
        setRow(m_bestRuns, row,
               {QDateTime::fromMSecsSinceEpoch(run.ranAtMs)
                    .toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                QString::number(run.score), storedSpeed(run.topWpm, run.device),
                storedSpeed(run.finalWpm, run.device), training::formatPercent(run.accuracy)});
    }
    // A store failure message takes precedence over the note that the mode has no runs yet.
    const QString& failure = m_training.history().message();
    toolkit::showText(m_historyMessage, !failure.isEmpty() ? failure
                                        : runs.empty() ? QStringLiteral("No run in this mode yet.")
                                                       : QString());
}

}  // namespace ui
