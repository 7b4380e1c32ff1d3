/*
 * Works out the Koch course progress from the stored lesson checks and keeps the learner's lesson
 * choice in a one-row table. progress() sums up table checks per lesson and then reads the choice;
 * saveChoice() overwrites that row.
 */
#include "training/CourseStore.h"

#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace training {
namespace {

// The lessons' checks are in the check store's table; the learner's choices are here.
constexpr MigrationStep kCourseSteps[] = {
    {2,
     "CREATE TABLE course ("
     " id INTEGER PRIMARY KEY CHECK (id = 1),"
     " lesson INTEGER NOT NULL,"
     " choose_any INTEGER NOT NULL);"},
};

}  // namespace

std::span<const MigrationStep> CourseStore::migrations() {
    return kCourseSteps;
}

CourseProgress CourseStore::progress() {
    CourseProgress progress;
    // Per lesson this gives the best accuracy and whether any check reached its pass mark. The
    // 1e-9 slack lets an accuracy equal to the mark pass despite floating rounding, and a check
    // with no pass mark never passes.
    auto lessons =
        m_history.read(QStringLiteral("SELECT lesson, MAX(accuracy),"
                                      " MAX(pass_mark IS NOT NULL AND accuracy + 1e-9 >= pass_mark)"
                                      " FROM checks WHERE lesson IS NOT NULL GROUP BY lesson"));
    // A failed read leaves CourseProgress at its defaults.
    while (lessons && lessons->next()) {
        const std::int32_t lesson = lessons->value(0).toInt();
        progress.bestAccuracy[lesson] = lessons->value(1).toDouble();
        if (lessons->value(2).toInt() != 0) {
            progress.highestPassed = std::max(progress.highestPassed, lesson);
        }
    }
    auto choice =
        m_history.read(QStringLiteral("SELECT lesson, choose_any FROM course WHERE id = 1"));
    if (choice && choice->next()) {
        progress.chosenLesson = choice->value(0).toInt();
        progress.chooseAny = choice->value(1).toInt() != 0;
    }
    return progress;
}

namespace {
// The choice is not held for later, so it waits out another copy's write instead.
constexpr int kChoiceBusyWaitMs = 2000;
}  // namespace

bool CourseStore::saveChoice(std::int32_t lesson, bool chooseAny) {
    return m_history.write(
        QStringLiteral("The course"),
        [&](QSqlQuery& q) {
            // With CHECK (id = 1) there is only ever one row, which INSERT OR REPLACE overwrites.
            q.prepare(
                QStringLiteral("INSERT OR REPLACE INTO course (id, lesson, choose_any)"
                               " VALUES (1, ?, ?)"));
            q.addBindValue(lesson);
            q.addBindValue(chooseAny ? 1 : 0);
            return q.exec();
        },
        kChoiceBusyWaitMs);
}

}  // namespace training
