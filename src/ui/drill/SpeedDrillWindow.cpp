#include "SpeedDrillWindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "Accessibility.h"
#include "CheckReport.h"
#include "CourseStore.h"
#include "Dispatch.h"
#include "DrillItems.h"
#include "DrillTimers.h"
#include "KochCourse.h"
#include "Placing.h"
#include "PracticeSession.h"
#include "PracticeText.h"
#include "TrainingCoordinator.h"

namespace ui {
namespace {

using toolkit::named;

QLabel* shownText(const char* name, const QString& label, QAccessible::Role role) {
    auto* shown = named(new QLabel, name, label);
    shown->setWordWrap(true);
    toolkit::readShownText(shown, role);
    return shown;
}

constexpr training::DrillMode kModes[] = {
    training::DrillMode::Callsigns, training::DrillMode::Words, training::DrillMode::Characters};

}  // namespace

QString drillWordListPath() {
    const QString name = QStringLiteral("dravelkine/drill-words.txt");
    const QString candidates[] = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/") + name,
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, name),
        QStringLiteral(DRAVELKINE_SOURCE_DATA_DIR "/drill-words.txt"),
    };
    for (const QString& path : candidates) {
        if (!path.isEmpty() && QFileInfo(path).isReadable()) return path;
    }
    return {};
}

// Calls a function when a playback starts or ends.
class SpeedDrillWindow::PlaybackWatch : public engine::KeyingRecord {
public:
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
    m_mode->addItems(
        {QStringLiteral("Callsigns"), QStringLiteral("Words"), QStringLiteral("Characters")});
    const training::DrillSettings defaults = training::defaultSettings(kModes[0]);
    m_startSpeed =
        toolkit::namedSpinBox("startSpeed", QStringLiteral("Start speed (wpm):"),
                              training::kDrillMinWpm, training::kDrillMaxWpm, defaults.startWpm);
    m_runLength = toolkit::namedSpinBox("runLength", QStringLiteral("Run length (items):"), 1, 1000,
                                        defaults.runLength);
    m_stepUp = toolkit::namedSpinBox("stepUp", QStringLiteral("Step up (wpm):"), 0, 20,
                                     defaults.stepUpWpm);
    m_stepDown = toolkit::namedSpinBox("stepDown", QStringLiteral("Step down (wpm):"), 0, 20,
                                       defaults.stepDownWpm);
    m_startButton =
        named(new QPushButton(QStringLiteral("Start")), "startButton", QStringLiteral("Start"));
    m_answer = named(new QLineEdit, "answer", QStringLiteral("Answer:"));
    m_answer->setEnabled(false);
    m_replayButton = named(new QPushButton(QStringLiteral("Replay (F9)")), "replayButton",
                           QStringLiteral("Replay (F9)"));
    m_replayButton->setShortcut(QKeySequence(Qt::Key_F9));
    m_replayButton->setEnabled(false);
    m_result = shownText("result", QStringLiteral("Last answer"), QAccessible::Notification);
    m_speed = shownText("speed", QStringLiteral("Speed"), QAccessible::StaticText);
    m_score = shownText("score", QStringLiteral("Score"), QAccessible::StaticText);
    m_message = shownText("message", QStringLiteral("Message"), QAccessible::Notification);
    m_summary = shownText("summary", QStringLiteral("Summary"), QAccessible::StaticText);
    m_missed = named(new QTableWidget(0, 2), "missed", QStringLiteral("Missed items"));
    m_missed->setHorizontalHeaderLabels({QStringLiteral("Sent"), QStringLiteral("Typed")});
    m_missed->horizontalHeader()->setStretchLastSection(true);
    m_missed->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_nextTimer = named(new QTimer(this), "nextTimer");
    m_nextTimer->setSingleShot(true);
    m_nextTimer->setInterval(kNextItemDelayMs);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Mode:"), m_mode);
    form->addRow(QStringLiteral("Start speed (wpm):"), m_startSpeed);
    form->addRow(QStringLiteral("Run length (items):"), m_runLength);
    form->addRow(QStringLiteral("Step up (wpm):"), m_stepUp);
    form->addRow(QStringLiteral("Step down (wpm):"), m_stepDown);
    auto* layout = new QVBoxLayout(this);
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

    const PracticeSession::Outlets outlets = m_training.session().outlets();
    if (clock == Clock::Real) {
        m_timers = std::make_unique<DrillTimers>(this, [this] { m_player->nextTick(); });
    }
    m_player = std::make_unique<audio::Player>(
        audio::Player::Ports{m_text, m_settings, m_monitor, m_timers.get(), outlets.output,
                             outlets.speech, outlets.ui, outlets.band});
    m_keyingEnd = std::make_unique<PlaybackWatch>(nullptr, [this] { m_sinceKeyed.start(); });
    m_player->addRecordListener(*m_keyingEnd);
    m_mainStarted = std::make_unique<PlaybackWatch>(
        [this] {
            if (m_player->state().Running) m_player->stop();
        },
        nullptr);
    m_training.session().player().addRecordListener(*m_mainStarted);

    connect(m_mode, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_runLength->setValue(training::defaultRunLength(kModes[index]));
    });
    connect(m_startButton, &QPushButton::clicked, this, &SpeedDrillWindow::startRun);
    connect(m_answer, &QLineEdit::returnPressed, this, &SpeedDrillWindow::checkAnswer);
    connect(m_replayButton, &QPushButton::clicked, this, &SpeedDrillWindow::replayItem);
    connect(m_nextTimer, &QTimer::timeout, this, &SpeedDrillWindow::nextItem);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &SpeedDrillWindow::endRun);
}

SpeedDrillWindow::~SpeedDrillWindow() {
    m_player->removeRecordListener(*m_keyingEnd);
    m_training.session().player().removeRecordListener(*m_mainStarted);
}

void SpeedDrillWindow::say(const QString& text) {
    toolkit::showText(m_message, text);
}

void SpeedDrillWindow::startRun() {
    const std::optional<engine::KeyingSettings> base = m_training.session().currentSettings();
    if (!base) return;
    training::DrillSettings settings;
    settings.mode = kModes[m_mode->currentIndex()];
    settings.startWpm = m_startSpeed->value();
    settings.runLength = m_runLength->value();
    settings.stepUpWpm = m_stepUp->value();
    settings.stepDownWpm = m_stepDown->value();

    m_pool.clear();
    m_deck.reset();
    m_characters.reset();
    practice::Random& random = m_training.random();
    switch (settings.mode) {
        case training::DrillMode::Callsigns:
            if (!m_callList) {
                m_callList = practice::readCallList(std::string(practice::kContestCallListPath));
            }
            m_pool = *m_callList;
            if (m_pool.empty()) {
                m_pool = practice::generateCalls(settings.runLength, random);
                if (!m_toldNoCallList) {
                    say(QStringLiteral("The call list %1 was not found: the calls are made up.")
                            .arg(QString::fromUtf8(practice::kContestCallListPath.data(),
                                                   practice::kContestCallListPath.size())));
                    m_toldNoCallList = true;
                }
            }
            break;
        case training::DrillMode::Words: {
            const QString path = drillWordListPath();
            if (!path.isEmpty()) m_pool = practice::readWordList(path.toStdString());
            if (m_pool.empty()) {
                say(QStringLiteral("The word list drill-words.txt was not found."));
                return;
            }
            break;
        }
        case training::DrillMode::Characters: {
            const training::CourseProgress progress =
                m_training.history().store<training::CourseStore>().progress();
            m_characters.emplace(training::drillCharacterSet(training::currentLesson(progress)));
            break;
        }
    }
    if (!m_pool.empty()) m_deck.emplace(m_pool.size());

    m_base = *base;
    m_startWpm = settings.startWpm;
    m_drill.emplace(settings);
    m_missed->setRowCount(0);
    toolkit::showText(m_summary, QString());
    toolkit::showText(m_result, QString());
    for (QWidget* choice : std::initializer_list<QWidget*>{m_mode, m_startSpeed, m_runLength,
                                                           m_stepUp, m_stepDown, m_startButton}) {
        choice->setEnabled(false);
    }
    m_answer->setEnabled(true);
    showProgress();
    nextItem();
}

std::optional<std::string> SpeedDrillWindow::drawItem() {
    if (m_characters) {
        const char c = m_characters->draw(m_training.random());
        if (c == '\0') return std::nullopt;
        return std::string(1, c);
    }
    const std::optional<std::size_t> index = m_deck->draw(m_training.random());
    if (!index) return std::nullopt;
    return m_pool[*index];
}

void SpeedDrillWindow::nextItem() {
    if (!m_drill) return;
    if (!m_drill->finished()) {
        m_current = drawItem();
        if (!m_current) m_drill->endEarly();
    }
    if (m_drill->finished()) {
        finishRun();
        return;
    }
    m_replayButton->setEnabled(true);
    keyItem();
}

void SpeedDrillWindow::keyItem() {
    audio::Player& main = m_training.session().player();
    if (main.state().Running) main.stop();
    engine::KeyingSettings step = m_base;
    step.wpm = m_drill->currentWpm();
    step.spacingWpm = step.wpm;
    step.voice = engine::VoicePlacement::None;  // a spoken character gives the answer away
    step.hideText = false;
    step.repeat = false;
    m_settings.set(step);
    m_text.assign(*m_current);
    m_sinceKeyed.invalidate();
    m_answer->setFocus();
    toolkit::runGuarded([this] {
        if (m_timers) {
            m_player->playFromStart();
        } else {
            m_player->playThrough();
        }
    });
}

void SpeedDrillWindow::checkAnswer() {
    if (!m_drill || !m_current) return;
    if (m_player->state().Running) m_player->stop();
    const std::string typed = engine::toCp1252(m_answer->text());
    std::optional<std::int64_t> timeMs;
    if (m_sinceKeyed.isValid()) timeMs = m_sinceKeyed.elapsed();
    const training::DrillItemResult result = m_drill->answer(*m_current, typed, timeMs);
    if (m_characters) m_characters->record(result.sent.front(), result.right, timeMs);
    toolkit::showText(m_result,
                      QStringLiteral("Sent %1, typed %2: %3")
                          .arg(engine::fromCp1252(result.sent), engine::fromCp1252(result.typed),
                               result.right ? QStringLiteral("right") : QStringLiteral("wrong")));
    m_training.session().outlets().output.beep(result.right ? kRightBeepHz : kWrongBeepHz, kBeepMs);
    m_answer->clear();
    m_current.reset();
    m_replayButton->setEnabled(false);
    showProgress();
    if (m_drill->finished()) {
        finishRun();
    } else {
        m_nextTimer->start();
    }
}

void SpeedDrillWindow::replayItem() {
    if (!m_drill || !m_current || !m_drill->replay()) return;
    m_replayButton->setEnabled(false);
    keyItem();
}

void SpeedDrillWindow::endRun() {
    if (!m_drill) return;
    m_nextTimer->stop();
    if (m_player->state().Running) m_player->stop();
    m_drill->endEarly();
    finishRun();
}

void SpeedDrillWindow::showProgress() {
    const training::DrillSummary now = m_drill->summary();
    toolkit::showText(m_speed, QStringLiteral("Speed: %1 wpm").arg(m_drill->currentWpm()));
    toolkit::showText(m_score, QStringLiteral("Score: %1, item %2 of %3")
                                   .arg(now.score)
                                   .arg(now.answered)
                                   .arg(m_drill->settings().runLength));
}

void SpeedDrillWindow::finishRun() {
    if (!m_drill) return;
    const training::DrillSummary summary = m_drill->summary();
    toolkit::showText(m_summary,
                      QStringLiteral("Run over: score %1, top speed %2 wpm, final speed %3 wpm,"
                                     " accuracy %4, %5 of %6 right")
                          .arg(summary.score)
                          .arg(summary.topWpm)
                          .arg(summary.finalWpm)
                          .arg(training::formatPercent(summary.accuracy))
                          .arg(summary.right)
                          .arg(summary.answered));
    m_missed->setRowCount(static_cast<int>(summary.missed.size()));
    for (int row = 0; row < m_missed->rowCount(); ++row) {
        const training::DrillItemResult& item = summary.missed[static_cast<std::size_t>(row)];
        m_missed->setItem(row, 0, new QTableWidgetItem(engine::fromCp1252(item.sent)));
        m_missed->setItem(row, 1, new QTableWidgetItem(engine::fromCp1252(item.typed)));
    }
    if (summary.answered > 0) {
        training::DrillRun run;
        run.ranAt = QDateTime::currentDateTimeUtc();
        run.mode = m_drill->settings().mode;
        run.startWpm = m_startWpm;
        run.topWpm = summary.topWpm;
        run.finalWpm = summary.finalWpm;
        run.score = summary.score;
        run.accuracy = summary.accuracy;
        run.items = m_drill->results();
        for (training::DrillItemResult& item : run.items) {
            item.sent = engine::fromCp1252(item.sent).toStdString();
            item.typed = engine::fromCp1252(item.typed).toStdString();
        }
        training::HistoryDatabase& history = m_training.history();
        say(history.store<training::DrillStore>().save(run)
                ? QStringLiteral("The run is saved in the history.")
                : history.message());
    }
    m_drill.reset();
    m_current.reset();
    m_answer->setEnabled(false);
    m_replayButton->setEnabled(false);
    for (QWidget* choice : std::initializer_list<QWidget*>{m_mode, m_startSpeed, m_runLength,
                                                           m_stepUp, m_stepDown, m_startButton}) {
        choice->setEnabled(true);
    }
    m_startButton->setFocus();
}

}  // namespace ui
