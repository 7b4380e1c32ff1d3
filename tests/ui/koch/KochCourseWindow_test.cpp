/*
 * Tests the Koch course window against a RecordingHost that stands in for the main window and logs
 * each request in order. Each TrainingCoordinator registers a copy check factory that installs the
 * host as an event filter, so the copy check window coming up is logged beside the speed,
 * hide-text and start calls. A random source that always returns 99 and a history database in a
 * temporary directory make the lesson text repeatable and let progress stored by one window be
 * read by the next. The tests cover defaults and control names, the delayed start of a lesson, a
 * field that fails, passing and failing with persistence, the copy check link, and outcome
 * messages.
 */
#include "ui/koch/KochCourseWindow.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>

#include "engine/PracticeText.h"
#include "engine/Timing.h"
#include "support/VirtualSession.h"
#include "ui/copycheck/CopyCheckWindow.h"
#include "ui/training/TrainingCoordinator.h"

namespace ui {
namespace {

enum class LessonField { Speed, Spacing };

// Records what a lesson asks of the main window, in order.
class RecordingHost : public uitest::VirtualSession, public QObject {
public:
    // Speed is logged before its failure check and Spacing only after Speed succeeds, so the last
    // entry shows which field stopped the lesson.
    bool showSpeeds(std::int32_t wpm, std::int32_t spacingWpm) override {
        calls.push_back("Speed=" + std::to_string(wpm));
        if (failingField == LessonField::Speed) return false;
        calls.push_back("Spacing=" + std::to_string(spacingWpm));
        return failingField != LessonField::Spacing;
    }
    void hideTextWhilePlaying() override { calls.push_back("hide text"); }
    void playFromStart() override {
        calls.push_back("start");
        // Measured from sinceStart, which a test starts just before clicking Start; -1 means
        // playback never started.
        startedAfterMs = sinceStart.elapsed();
    }

    /// The copy check window as it comes up for a lesson.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The Training factory installs this filter only on copy check windows, which is what
        // makes the cast below hold. The pass mark is logged as a rounded percent: 0.9 * 100 + 0.5
        // = 90.5, truncated to 90. An unset lesson or pass mark logs as 0.
        if (event->type() == QEvent::Show) {
            const auto& window = static_cast<const CopyCheckWindow&>(*watched);
            const training::ExerciseContext& context = window.context();
            calls.push_back(
                "copy check lesson " + std::to_string(context.lesson.value_or(0)) + " at " +
                std::to_string(static_cast<int>(context.passMark.value_or(0) * 100 + 0.5)));
        }
        // Returning false lets the window handle its own Show event as usual.
        return false;
    }

    std::optional<LessonField> failingField;
    std::vector<std::string> calls;
    QElapsedTimer sinceStart;
    qint64 startedAfterMs = -1;
};

/// The training windows of host, with its copy check window recorded as it comes up.
struct Training {
    Training(RecordingHost& host, practice::Random& random, const QString& historyPath)
        : coordinator(host, nullptr, random, historyPath) {
        // The factory captures host by reference, so the host must outlive the coordinator. In the
        // fixture, m_host is declared before m_training and is therefore destroyed after it.
        coordinator.registerCopySheet(CopyCheckWindow::kWindowName,
                                      [&host](TrainingCoordinator& t) {
                                          auto* window = new CopyCheckWindow(t);
                                          window->installEventFilter(&host);
                                          return window;
                                      });
    }
    TrainingCoordinator coordinator;
};

class KochCourseWindowTest : public testing::Test {
protected:
    QString path() const { return m_dir.filePath("history.sqlite"); }

    // Saves one check entry to the history file at path() through a separate database handle and
    // returns it. The result is scored from sent against copy, so "kmkmk mkmkm" copied as "kmkmk
    // mkmkx" scores 90.0 %, as the tests expect.
    training::CheckEntry lessonCheck(std::int32_t lesson, std::string sent, QString copy,
                                     double passMark) {
        training::CheckEntry e;
        e.checkedAt = QDateTime::currentDateTimeUtc();
        e.settings = {20, 10, 700, engine::OutputDevice::SoundCard};
        e.lesson = lesson;
        e.passMark = passMark;
        e.sentRecord = std::move(sent);
        e.copy = std::move(copy);
        e.result = training::checkCopy(e.sentRecord, engine::toCp1252(e.copy));
        training::HistoryDatabase history(path());
        EXPECT_TRUE(history.store<training::CheckStore>().save(e))
            << history.message().toStdString();
        return e;
    }

    template <typename T>
    static T* child(QWidget& w, const char* name) {
        // A missing child is reported with its name but still returned as null.
        T* found = w.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    /// The training windows of m_host, sharing one history opened on first use.
    TrainingCoordinator& training() { return m_training.coordinator; }

    QTemporaryDir m_dir;
    RecordingHost m_host;
    // Fixed random numbers make the generated lesson text the same on every run.
    practice::Random m_random{[] { return 99u; }};
    // Initialized after m_dir and m_host by declaration order; path() needs m_dir to exist
    // already.
    Training m_training{m_host, m_random, path()};
};

TEST_F(KochCourseWindowTest, StartsAtLessonOneWithDefaults_EveryControlNamed) {
    KochCourseWindow window(training());
    EXPECT_EQ(window.windowTitle(), "Koch course");
    EXPECT_FALSE(window.isModal());
    auto* lesson = child<QSpinBox>(window, "lesson");
    EXPECT_EQ(lesson->value(), 1);
    // Only lesson 1 can be chosen until a pass is recorded.
    EXPECT_EQ(lesson->maximum(), 1);
    EXPECT_EQ(child<QSpinBox>(window, "characterSpeed")->value(), 20);
    EXPECT_EQ(child<QSpinBox>(window, "effectiveSpeed")->value(), 10);
    EXPECT_EQ(child<QSpinBox>(window, "lessonLength")->value(), 5);
    EXPECT_EQ(child<QSpinBox>(window, "passMark")->value(), 90);
    // The newest character of the lesson is shown in bold and underlined.
    EXPECT_EQ(child<QLabel>(window, "characters")->text(), "k <b><u>m</u></b>");
    // Every widget must carry both an object name and an accessible name, except Qt's internal
    // widgets, unnamed caption labels and the line edits inside spin boxes.
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->objectName().startsWith(QLatin1String("qt_"))) continue;
        if (qobject_cast<QLabel*>(w) && w->objectName().isEmpty()) continue;  // captions
        if (w->inherits("QLineEdit")) continue;  // a spin box's own editor
        SCOPED_TRACE(w->metaObject()->className());
        EXPECT_FALSE(w->objectName().isEmpty());
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }

    auto* characterSpeed = child<QSpinBox>(window, "characterSpeed");
    auto* effectiveSpeed = child<QSpinBox>(window, "effectiveSpeed");
    characterSpeed->setValue(8);
    // The effective speed is pulled down so it never exceeds the character speed.
    EXPECT_EQ(effectiveSpeed->value(), 8) << "at most the character speed";
    child<QCheckBox>(window, "chooseAny")->setChecked(true);
    // Choosing any lesson lifts the limit to all 40 lessons.
    EXPECT_EQ(lesson->maximum(), 40);
    lesson->setValue(7);
    // Lesson n teaches n + 1 characters: lesson 1 is "km", so lesson 7 has the eight characters
    // "kmuresna".
    EXPECT_EQ(child<QLabel>(window, "characters")->accessibleDescription(), "kmuresna, newest 'a'");
}

TEST_F(KochCourseWindowTest, StartLessonSetsTheFieldsTextAndCopyCheck_ThenPlaysASecondLater) {
    KochCourseWindow window(training());
    m_host.sinceStart.start();
    QTest::mouseClick(child<QPushButton>(window, "startButton"), Qt::LeftButton);
    // Speeds are set, the text is hidden and the copy check opened at once; "start" is not logged
    // yet because it waits for the timer.
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"Speed=20", "Spacing=10", "hide text",
                                                      "copy check lesson 1 at 90"}));
    ASSERT_EQ(m_host.target.notifiedLengths.size(), 1u) << "one change notification";
    const std::string text = m_host.target.text();
    // Lesson 1 text holds only the lesson's two characters and spaces.
    EXPECT_EQ(text.find_first_not_of("km "), std::string::npos) << text;
    const engine::ElementTiming timing =
        engine::elementTiming(engine::OutputDevice::SoundCard, 20, 10);
    // The text lasts at least the 5-minute lesson length, but without its last six characters it
    // falls short, so it overshoots by less than that.
    EXPECT_GE(training::keyingMs(text, timing), 5 * 60'000);
    EXPECT_LT(training::keyingMs(text.substr(0, text.size() - 6), timing), 5 * 60'000);

    auto* timer = training().exercise().findChild<QTimer*>("startTimer");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_TRUE(timer->isSingleShot());
    // Polls for up to 3 s until the delayed start appends the fifth call.
    QTRY_COMPARE_WITH_TIMEOUT(m_host.calls.size(), 5u, 3000);
    EXPECT_EQ(m_host.calls.back(), "start");
    EXPECT_GE(m_host.startedAfterMs, 1000);
}

// Each case gets its own host and coordinator, so the call log starts empty and the text is still
// the host's "old text".
TEST_F(KochCourseWindowTest, AFieldErrorStartsNothing) {
    for (const LessonField failing : {LessonField::Speed, LessonField::Spacing}) {
        RecordingHost host;
        host.failingField = failing;
        Training hostTraining(host, m_random, path());
        KochCourseWindow window(hostTraining.coordinator);
        window.startLesson();
        EXPECT_EQ(host.calls.back(), failing == LessonField::Speed ? "Speed=20" : "Spacing=10");
        EXPECT_EQ(host.target.text(), "old text");
        EXPECT_FALSE(
            hostTraining.coordinator.exercise().findChild<QTimer*>("startTimer")->isActive());
    }
}

TEST_F(KochCourseWindowTest, APassUnlocksAndMovesOn_AFailDoesNot_AndBothSurviveARestart) {
    {
        KochCourseWindow window(training());
        auto* lesson = child<QSpinBox>(window, "lesson");
        auto* message = child<QLabel>(window, "message");
        // 90 % against a 95 % mark fails; the best score still records 90.0 %.
        window.checkStored(lessonCheck(1, "kmkmk mkmkm", "kmkmk mkmkx", 0.95));
        EXPECT_EQ(message->text(), "Lesson 1: 90.0 %, below the pass mark of 95.0 %");
        EXPECT_EQ(lesson->maximum(), 1);
        EXPECT_EQ(child<QLabel>(window, "bestScore")->text(), "90.0 %");

        // The same 90 % against a 90 % mark passes, so reaching the mark exactly counts. The
        // window moves to lesson 2 and the best score resets for it.
        window.checkStored(lessonCheck(1, "kmkmk mkmkm", "kmkmk mkmkx", 0.9));
        EXPECT_EQ(message->text(), "Lesson 1 passed with 90.0 %: lesson 2 adds 'u'");
        EXPECT_EQ(lesson->maximum(), 2);
        EXPECT_EQ(lesson->value(), 2);
        EXPECT_EQ(child<QLabel>(window, "characters")->text(), "k m <b><u>u</u></b>");
        EXPECT_EQ(child<QLabel>(window, "bestScore")->text(), "none yet");
    }
    KochCourseWindow restarted(training());
    EXPECT_EQ(child<QSpinBox>(restarted, "lesson")->value(), 2);
    EXPECT_EQ(child<QSpinBox>(restarted, "lesson")->maximum(), 2);
}

// The copy check of a lesson, as the main window will join the two windows.
TEST_F(KochCourseWindowTest, ACopyCheckOfTheLessonIsStoredWithItAndUnlocksTheNext) {
    KochCourseWindow koch(training());
    // Both windows share the coordinator's history, which is how a stored check reaches the course
    // window.
    CopyCheckWindow copyCheck(training().history());
    const training::KeyingSettings settings{20, 10, 700, engine::OutputDevice::SoundCard};
    // Simulates one playback: every sent character is keyed, the copy is typed, then playback ends
    // and the check is scored.
    const auto play = [&](const std::string& sent, const QString& copy) {
        copyCheck.playbackStarted();
        for (const char c : sent) copyCheck.characterKeyed(static_cast<std::uint8_t>(c), settings);
        QTest::keyClicks(copyCheck.findChild<QPlainTextEdit*>("copyBox"), copy);
        copyCheck.playbackEnded();
    };

    // Without a lesson context, even a perfect copy does not unlock anything.
    play("kmkmk mkmkm ", "kmkmk mkmkm");  // not a lesson: no effect on the course
    EXPECT_EQ(child<QSpinBox>(koch, "lesson")->maximum(), 1);
    copyCheck.setContext(training::ExerciseContext::ofLesson(1, 0.9));
    // The copy drops the last 'm' and still scores 90.0 %, which meets the 0.9 mark.
    play("kmkmk mkmkm ", "kmkmk mkmk");
    EXPECT_EQ(child<QLabel>(koch, "message")->text(),
              "Lesson 1 passed with 90.0 %: lesson 2 adds 'u'");
    EXPECT_EQ(child<QSpinBox>(koch, "lesson")->value(), 2);
    // The pass is stored as course progress, not only shown in the window.
    EXPECT_EQ(
        training::HistoryDatabase(path()).store<training::CourseStore>().progress().highestPassed,
        1);
}

TEST(KochCourseWindow, OutcomeNamesTheNextCharacter) {
    EXPECT_EQ(lessonOutcome(7, 0.94, 0.9), "Lesson 7 passed with 94.0 %: lesson 8 adds 'p'");
    EXPECT_EQ(lessonOutcome(7, 0.899, 0.9), "Lesson 7: 89.9 %, below the pass mark of 90.0 %");
    // 0.8999 is shown as 89.9, not rounded up to 90.0, so a failing score never displays as equal
    // to the mark.
    EXPECT_EQ(lessonOutcome(7, 0.8999, 0.9), "Lesson 7: 89.9 %, below the pass mark of 90.0 %");
    // Lesson 40 is the last, so no next character is named.
    EXPECT_EQ(lessonOutcome(40, 1.0, 0.9), "Lesson 40 passed with 100.0 %: the course is complete");
}

}  // namespace
}  // namespace ui
