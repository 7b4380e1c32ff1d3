#pragma once

#include <cstdint>
#include <span>

#include "training/HistoryDatabase.h"
#include "training/KochCourse.h"

namespace training {

/// The Koch course in the history: the learner's choices (table course) and the progress the
/// stored checks of lessons make. Get it as history.store<CourseStore>(). Failures are told by
/// the database's message(). Thread of the database.
class CourseStore {
public:
    /// This feature's steps of the history's schema.
    static std::span<const MigrationStep> migrations();

    explicit CourseStore(HistoryDatabase& history) : m_history(history) {}

    /// The course as the stored checks and choices leave it: the best accuracy per lesson, the
    /// highest lesson passed (a check at or above the pass mark it was held to) and the
    /// learner's last choice.
    CourseProgress progress();

    /// Remembers the lesson chosen and "Let me choose any lesson". False when it could not
    /// be written.
    bool saveChoice(std::int32_t lesson, bool chooseAny);

private:
    HistoryDatabase& m_history;
};

}  // namespace training
