#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/Player.h"
#include "engine/KeyingPorts.h"
#include "engine/PracticeSnapshot.h"
#include "training/DrillRun.h"

class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace ui {

class DrillTimers;
class TrainingCoordinator;

/// Where the drill looks for its word list: next to the installed program
/// (<prefix>/share/dravelkine), in the user's and system data directories, then in the source
/// tree. The first readable file wins; empty when there is none.
QString drillWordListPath();

/// The "Speed drill" window: items (callsigns, words or single characters) keyed one at a time
/// by a player of its own on the main window's sound output, with the main window's tone,
/// device and volume at the drill's speed; the learner types each and presses Enter, the speed
/// steps up or down, and the run ends in a summary kept in the history (DrillStore). Its
/// "History" tab charts each mode's runs and lists the best. Not modal. UI thread only.
class SpeedDrillWindow : public QWidget {
public:
    /// Its name among the training windows, and its objectName.
    static constexpr const char* kWindowName = "SpeedDrillWindow";
    /// The pause between an answer and the next item [ms].
    static constexpr int kNextItemDelayMs = 500;
    /// The beep after a right and after a wrong answer [Hz], and its length [ms].
    static constexpr int kRightBeepHz = 1000;
    static constexpr int kWrongBeepHz = 400;
    static constexpr int kBeepMs = 60;
    /// The best runs the "History" tab lists.
    static constexpr int kBestRuns = 10;

    /// How the drill's player is clocked.
    enum class Clock {
        Real,    ///< its own step timers: the window stays responsive while an item sounds
        Virtual  ///< none: each item is keyed through at once (for tests over a recording output)
    };

    /// training: its session (output, settings, the main playback), history and random source;
    /// not owned, must outlive this window.
    explicit SpeedDrillWindow(TrainingCoordinator& training, Clock clock = Clock::Real,
                              QWidget* parent = nullptr);
    ~SpeedDrillWindow() override;

    /// "Start": a new run with the choices shown. Nothing starts while a main window's field
    /// is bad (its error box says why) or the words mode has no word list.
    void startRun();
    /// Enter in the answer field: checks the answer to the current item.
    void checkAnswer();
    /// The replay key: keys the current item again, once.
    void replayItem();
    /// Escape: ends the run and shows its summary.
    void endRun();
    /// Fills the "History" tab with the runs of the mode it shows.
    void showHistory();

    /// Where the moment of a key press in the answer field is read [ns on the steady clock];
    /// the steady clock unless a test sets another.
    void setKeyPressClock(std::function<std::int64_t()> nowNs) { m_keyPressNs = std::move(nowNs); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class PlaybackWatch;

    void keyItem();
    void nextItem();
    void finishRun();
    void showProgress();
    void say(const QString& text);
    std::optional<std::int64_t> reactionMs() const;
    void showReactions(const training::DrillSummary& summary);

    TrainingCoordinator& m_training;
    QComboBox* m_mode;            ///< "Mode:" Callsigns, Words, Characters
    QSpinBox* m_startSpeed;       ///< "Start speed (wpm):"
    QSpinBox* m_runLength;        ///< "Run length (items):"
    QSpinBox* m_stepUp;           ///< "Step up (wpm):" after a right answer
    QSpinBox* m_stepDown;         ///< "Step down (wpm):" after a wrong answer
    QPushButton* m_startButton;   ///< "Start"
    QLineEdit* m_answer;          ///< "Answer:" Enter checks
    QPushButton* m_replayButton;  ///< "Replay (F9)": the current item once more
    QLabel* m_result;             ///< what was sent next to what was typed, right or wrong
    QLabel* m_speed;              ///< the current speed
    QLabel* m_score;              ///< the score so far
    QLabel* m_message;            ///< the run's state and what went wrong
    QLabel* m_summary;            ///< the end of the run
    QTableWidget* m_missed;       ///< the items missed, with what was typed
    QTableWidget* m_reactions;    ///< Characters mode: each character's mean reaction time
    QTabWidget* m_tabs;           ///< "Drill" and "History"
    QComboBox* m_historyMode;     ///< "History mode:" whose runs the tab shows
    QChartView* m_historyChart;   ///< the score and top speed over time
    QTableWidget* m_bestRuns;     ///< the best runs of the mode
    QLabel* m_historyMessage;     ///< why the tab is empty
    QTimer* m_nextTimer;          ///< the pause before the next item

    engine::PracticeSnapshot m_text;                             ///< the item the player keys
    engine::FixedSettings m_settings{engine::KeyingSettings{}};  ///< numbers of its steps
    audio::NoMonitor m_monitor;
    std::unique_ptr<DrillTimers> m_timers;  ///< nullptr on the virtual clock
    std::unique_ptr<audio::Player> m_player;
    std::unique_ptr<PlaybackWatch> m_keyingEnd;  ///< starts the answer's clock
    /// Stops the item when the main window's playback starts (its F5 works in this window too).
    std::unique_ptr<PlaybackWatch> m_mainStarted;

    engine::KeyingSettings m_base;  ///< the main window's settings at the start of the run
    std::optional<training::DrillRun> m_run;     ///< the run under way
    QElapsedTimer m_sinceKeyed;                  ///< from the end of the item's keying
    std::function<std::int64_t()> m_keyPressNs;  ///< the key-press clock [ns]
    /// When the item's last tone ended in the learner's ear [steady ns]; nullopt when the
    /// output keeps no audio clock.
    std::optional<std::int64_t> m_heardEndNs;
    std::optional<std::int64_t> m_firstKeyNs;  ///< the first key press in the answer field
    std::optional<std::vector<std::string>> m_callList;  ///< read on first use
    bool m_toldNoCallList = false;
};

}  // namespace ui
