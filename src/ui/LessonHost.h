#pragma once

#include <QString>
#include <cstdint>

#include "Timing.h"

namespace practice {
class PracticeTextTarget;
}

namespace ui {

/// The main window's speed fields that a lesson sets.
enum class LessonField {
    Speed,    ///< "Speed  (wpm) :"
    Spacing,  ///< "Spacing (wpm) :"
};

/// What "Start lesson" asks of the main window. The main window implements it; tests record.
/// UI thread only.
class LessonHost {
public:
    virtual ~LessonHost() = default;

    /// Puts text into the field as if the learner had typed it, so its change handler and
    /// checks run. False when they failed; the error box has then shown why.
    virtual bool typeField(LessonField field, const QString& text) = 0;

    /// The device the playback sounds on, whose timing the lesson length is measured in.
    virtual engine::OutputDevice outputDevice() const = 0;

    /// The practice text, as the generators write it.
    virtual practice::PracticeTextTarget& practiceText() = 0;

    /// Ticks "Hide text when running".
    virtual void tickHideText() = 0;

    /// Opens the "Copy check" window with a fresh record whose checks carry lesson and are
    /// held to passMark (0 to 1).
    virtual void openCopyCheck(std::int32_t lesson, double passMark) = 0;

    /// Starts the playback from the first character, as "Run" does.
    virtual void startPlayback() = 0;
};

}  // namespace ui
