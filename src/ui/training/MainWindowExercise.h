#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "training/ExerciseContext.h"

class QTimer;

namespace ui {

class CopySheet;
class PracticeSession;

/// The speeds and tone a copy exercise is keyed with.
struct ExerciseKeying {
    std::int32_t wpm = 0;                ///< "Speed  (wpm) :"
    std::int32_t spacingWpm = 0;         ///< "Spacing (wpm) :"
    std::optional<std::int32_t> toneHz;  ///< nullopt: the tone the learner has set
};

/// Starts a copy exercise on the main window: stops what plays, puts the text, speeds and
/// "Hide text when running" in place, opens the copy sheet and plays the text a second later,
/// once. For windows (Koch course, class) whose texts the main window plays. UI thread only.
class MainWindowExercise : public QObject {
public:
    /// The pause between the copy sheet coming up and the playback [ms].
    static constexpr int kStartDelayMs = 1000;

    /// session outlives the exercise; copySheet gives the sheet the learner copies into
    /// (nullptr: none, the text plays all the same).
    MainWindowExercise(PracticeSession& session, std::function<CopySheet*()> copySheet,
                       QObject* parent = nullptr);

    /// Returns at once. A playback in progress is stopped as "Stop" stops it, at the end of
    /// the character being sent; then the speeds and tone of keying (nullopt: those set now)
    /// go into the main window's fields, text (Windows-1252) becomes its practice text,
    /// "Hide text when running" is ticked and the copy sheet opens for context; the text
    /// plays kStartDelayMs later from its first character. A field the main window refuses
    /// (its error box says why) starts nothing; a later start replaces one still waiting.
    /// ready, if given, is called once all is in place, before the count starts.
    void start(std::string text, std::optional<ExerciseKeying> keying,
               training::ExerciseContext context, std::function<void()> ready = {});

    /// Whether a started exercise waits for its playback.
    bool isWaiting() const;

private:
    bool prepare(const std::string& text, const std::optional<ExerciseKeying>& keying,
                 const training::ExerciseContext& context);

    PracticeSession& m_session;
    std::function<CopySheet*()> m_copySheet;
    QTimer* m_startTimer;
    std::uint64_t m_starts = 0;  ///< counts start(), so only the latest one goes on
};

}  // namespace ui
