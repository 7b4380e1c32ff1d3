#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "engine/KeyingPorts.h"
#include "training/CheckSession.h"
#include "training/CheckStore.h"
#include "training/CopyRecord.h"
#include "ui/training/CopySheet.h"
#include "ui/training/ExerciseRecorder.h"

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QTabWidget;
class QTextBrowser;

namespace audio {
struct BandSettings;
}

namespace practice {
class PracticeTextTarget;
}

namespace ui {

class CheckListModel;
class CopyCheckFeed;
class TrainingCoordinator;

/// The "Copy check" window: the learner types what they hear into the copy box; at the end of
/// a playback (or on "Check") the copy is checked against what was really keyed, the result is
/// shown marked and as plain text, and saved in the history, whose tab charts the progress.
/// Not modal. The keying engine drives it as a record listener; an ExerciseRecorder turns
/// them into saved checks. The copy sheet of the copy exercises. UI thread only.
class CopyCheckWindow : public QWidget, public engine::KeyingRecord, public CopySheet {
public:
    /// Its name among the training windows, and its objectName.
    static constexpr const char* kWindowName = "CopyCheckWindow";

    /// history: the history file, shared with the other windows; not owned, must outlive the
    /// window.
    /// band: read as each record begins (nullptr: always clean); outlives the window.
    explicit CopyCheckWindow(training::HistoryDatabase& history, QWidget* parent = nullptr,
                             const audio::BandSettings* band = nullptr);
    /// The window of the training windows: the history of training, fed by the player of its
    /// session while visible, practising into its practice text, forgetting the exercise when
    /// that text changes, and saving each check with the session's band conditions at its
    /// playback's start. training outlives the window.
    explicit CopyCheckWindow(TrainingCoordinator& training, QWidget* parent = nullptr);
    ~CopyCheckWindow() override;

    /// Where "Practise weak characters" writes its groups (the main window's practice text).
    /// Not owned; nullptr disables the button.
    void setPracticeTextTarget(practice::PracticeTextTarget* target);

    /// Asks for the file "Export CSV..." writes; a file dialog unless replaced (tests).
    void setExportPathPrompt(std::function<QString()> prompt) {
        m_exportPathPrompt = std::move(prompt);
    }

    /// What the following records belong to.
    void setContext(training::ExerciseContext context) {
        m_recorder.setContext(std::move(context));
    }
    const training::ExerciseContext& context() const { return m_recorder.context(); }

    /// A copy exercise of context starts: the following records carry it; the window comes to
    /// the front with the focus in the copy box, and a new record begins.
    void beginCopy(const training::ExerciseContext& context) override;

    /// A new playback from the first character: a new record, heard under the band conditions
    /// set now, the copy box cleared.
    void playbackStarted() override;
    /// One character really keyed, with the settings it was keyed with.
    void characterKeyed(std::uint8_t code, const engine::KeyingSettings& settings) override;
    /// The playback ended: the check runs and is saved.
    void playbackEnded() override;

    /// "Check": checks the copy against what has been sent so far. After the playback has
    /// ended the result is saved (replacing the earlier save of the same record).
    void check();
    /// "Clear": empties the copy box.
    void clearCopy();
    /// Shows the "Copy" tab with the focus in the copy box.
    void focusCopyBox();
    /// Reloads both history charts and the list of checks from the store, as "Show:" filters.
    void refreshHistory();
    /// "Practise weak characters".
    void practiseWeakCharacters();
    /// "Export CSV...": the checks "Show:" filters.
    void exportCsv();

    /// The last result shown.
    const training::CheckResult& result() const { return m_recorder.result(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showCheck(training::CheckSaving saving);
    /// Shows the result's summary and has screen readers speak it.
    void announceResult(const QString& summary);
    void showStoreMessage();
    training::ConditionsFilter conditionsFilter() const;

    QTabWidget* m_tabs;
    QPlainTextEdit* m_copyBox;      ///< what the learner typed, in a monospace font
    QPushButton* m_checkButton;     ///< "Check": checks the copy now
    QPushButton* m_clearButton;     ///< "Clear": empties the copy box
    QLabel* m_resultSummary;        ///< the accuracy in one line, spoken after each check
    QTextBrowser* m_resultView;     ///< the marked sent record above the aligned copy
    QPlainTextEdit* m_resultText;   ///< the same result as plain text, for screen readers
    QLabel* m_storeMessage;         ///< what went wrong with the history file, if anything
    QChartView* m_accuracyChart;    ///< accuracy over time, one series per speed
    QComboBox* m_conditionsFilter;  ///< "Show:" all checks, clean ones, or those with conditions
    QTableView* m_checkList;        ///< "Checks": time, speed, accuracy and conditions of each
    CheckListModel* m_checkRows;    ///< what m_checkList shows
    QSpinBox* m_lastChecks;         ///< how many recent checks the error rates cover
    QChartView* m_errorRateChart;   ///< error rate per character over the last checks
    QPushButton* m_exportButton;    ///< "Export CSV...": writes the whole history
    QPushButton* m_practiseButton;  ///< "Practise weak characters": weighted groups
    QLabel* m_historyMessage;       ///< outcome of export and practice

    training::HistoryDatabase& m_history;
    training::CheckStore& m_checks;
    ExerciseRecorder m_recorder;
    training::CheckStore::Subscription m_heldSaved;  ///< shows a held check once it is saved
    bool m_checking = false;                         ///< inside check(), which shows its own
    practice::PracticeTextTarget* m_target = nullptr;
    std::function<QString()> m_exportPathPrompt;
    std::unique_ptr<CopyCheckFeed> m_feed;  ///< the player's record, while the window is open
};

}  // namespace ui
