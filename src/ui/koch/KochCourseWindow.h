#pragma once

#include <QWidget>
#include <memory>

#include "practice/Random.h"
#include "training/CheckStore.h"
#include "training/CourseStore.h"
#include "training/KochCourse.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace ui {

class TrainingCoordinator;

/// The "Koch course" window: picks a lesson up to the highest unlocked one and starts it as a
/// copy exercise on the main window (its speeds, a practice text of groups). The stored checks
/// of lessons decide what is unlocked; the window follows every check saved in the history.
/// Not modal. UI thread only.
class KochCourseWindow : public QWidget {
public:
    /// Its name among the training windows, and its objectName.
    static constexpr const char* kWindowName = "KochCourseWindow";

    /// training: its session, history, random source and exercise; not owned, must outlive
    /// this window.
    explicit KochCourseWindow(TrainingCoordinator& training, QWidget* parent = nullptr);
    ~KochCourseWindow() override;

    /// "Start lesson".
    void startLesson();

    /// A check has been stored: when it belongs to a lesson, says how it went and, when it
    /// passed, moves on to the lesson it unlocked.
    void checkStored(const training::CheckEntry& entry);

private:
    void reloadProgress();
    void showLesson();
    void saveChoice();

    QSpinBox* m_lesson;          ///< "Lesson:": 1 to the highest unlocked lesson
    QCheckBox* m_chooseAny;      ///< "Let me choose any lesson": unlocks all
    QLabel* m_characters;        ///< the lesson's characters, the newest marked
    QLabel* m_best;              ///< the best score of the lesson so far
    QSpinBox* m_characterSpeed;  ///< "Character speed (wpm):" for "Speed  (wpm) :"
    QSpinBox* m_effectiveSpeed;  ///< "Effective speed (wpm):" for "Spacing (wpm) :"
    QSpinBox* m_lessonLength;    ///< "Lesson length (min):"
    QSpinBox* m_passMark;        ///< "Pass mark (%):"
    QPushButton* m_startButton;  ///< "Start lesson"
    QLabel* m_message;           ///< the outcome of the last stored check

    TrainingCoordinator& m_training;
    training::HistoryDatabase& m_history;
    training::CourseStore& m_course;
    training::CheckStore::Subscription m_checkSaved;  ///< checkStored, while the window lives
    training::CourseProgress m_progress;
};

/// The characters of lesson as rich text, the newest bold and underlined.
QString lessonCharactersHtml(std::int32_t lesson);

/// What the window says after a stored check of lesson with accuracy (0 to 1) held to
/// passMark (0 to 1), e.g. "Lesson 7 passed with 94.0 %: lesson 8 adds 'p'".
QString lessonOutcome(std::int32_t lesson, double accuracy, double passMark);

}  // namespace ui
