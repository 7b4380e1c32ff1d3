/*
 * Builds the Koch course form, starts lessons as copy exercises and follows every check the
 * history stores. Course progress comes from the history's CourseStore: it sets the lesson box's
 * maximum, the "any lesson" box and the best scores. Starting a lesson builds a timed practice
 * text and hands it to the coordinator's exercise. The CheckStore subscription then calls
 * checkStored for each saved check, which reloads progress, reports the outcome and may move on a
 * lesson. The lesson and "any lesson" choices are saved whenever they change and at each start.
 */
#include "ui/koch/KochCourseWindow.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "engine/Timing.h"
#include "practice/PracticeTextTarget.h"
#include "toolkit/Accessibility.h"
#include "toolkit/Placing.h"
#include "toolkit/SpeedBox.h"
#include "training/CheckReport.h"
#include "ui/training/PracticeSession.h"
#include "ui/training/TrainingCoordinator.h"

namespace ui {
namespace {

using toolkit::named;

// Wraps one character in single quotes for messages, e.g. 'p'.
QString quoted(char c) {
    return QStringLiteral("'%1'").arg(QLatin1Char(c));
}

}  // namespace

QString lessonCharactersHtml(std::int32_t lesson) {
    const std::string_view characters = training::lessonCharacters(lesson);
    QStringList parts;
    // Relies on the lesson having at least one character: all but the last are plain and
    // space-separated, so "kmr" gives "k m <b><u>r</u></b>".
    for (const char c : characters.substr(0, characters.size() - 1)) {
        parts << QString(QLatin1Char(c)).toHtmlEscaped();
    }
    parts << QStringLiteral("<b><u>%1</u></b>")
                 .arg(QString(QLatin1Char(characters.back())).toHtmlEscaped());
    return parts.join(QLatin1Char(' '));
}

QString lessonOutcome(std::int32_t lesson, double accuracy, double passMark) {
    // Failing is checked before the last lesson, so a failed final lesson still reports the pass
    // mark rather than completion.
    if (!training::passes(accuracy, passMark)) {
        return QStringLiteral("Lesson %1: %2, below the pass mark of %3")
            .arg(QString::number(lesson), training::formatPercent(accuracy),
                 training::formatPercent(passMark));
    }
    if (lesson >= training::kLastLesson) {
        return QStringLiteral("Lesson %1 passed with %2: the course is complete")
            .arg(QString::number(lesson), training::formatPercent(accuracy));
    }
    return QStringLiteral("Lesson %1 passed with %2: lesson %3 adds %4")
        .arg(QString::number(lesson), training::formatPercent(accuracy),
             QString::number(lesson + 1), quoted(training::newestCharacter(lesson + 1)));
}

// m_course is read from m_history, which the member declaration order initializes first.
KochCourseWindow::KochCourseWindow(TrainingCoordinator& training, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_training(training),
      m_history(training.history()),
      m_course(m_history.store<training::CourseStore>()) {
    setWindowTitle(QStringLiteral("Koch course"));
    setObjectName(QLatin1String(kWindowName));
    setAccessibleName(QStringLiteral("Koch course"));
    toolkit::readAsWindow(this);

    // The range starts at the first lesson only; reloadProgress below sets the real maximum.
    m_lesson = toolkit::namedSpinBox("lesson", QStringLiteral("Lesson:"), training::kFirstLesson,
                                     training::kFirstLesson, training::kFirstLesson);
    m_chooseAny = named(new QCheckBox(QStringLiteral("Let me choose any lesson")), "chooseAny",
                        QStringLiteral("Let me choose any lesson"));
    m_characters = named(new QLabel, "characters", QStringLiteral("Characters:"));
    m_characters->setTextFormat(Qt::RichText);
    m_best = named(new QLabel, "bestScore", QStringLiteral("Best score:"));
    toolkit::readShownText(m_best);
    m_characterSpeed = toolkit::namedSpinBox("characterSpeed",
                                             QStringLiteral("Character speed (wpm):"), 1, 99, 20);
    m_effectiveSpeed = toolkit::namedSpinBox("effectiveSpeed",
                                             QStringLiteral("Effective speed (wpm):"), 1, 20, 10);
    for (QSpinBox* speed : {m_characterSpeed, m_effectiveSpeed}) {
        // The device is read through the lambda each time, so the PARIS hint follows the current
        // output.
        toolkit::showParisBeside(speed, [this] { return m_training.session().outputDevice(); });
    }
    m_lessonLength =
        toolkit::namedSpinBox("lessonLength", QStringLiteral("Lesson length (min):"), 1, 60, 5);
    m_passMark = toolkit::namedSpinBox("passMark", QStringLiteral("Pass mark (%):"), 1, 100, 90);
    m_startButton = named(new QPushButton(QStringLiteral("Start lesson")), "startButton",
                          QStringLiteral("Start lesson"));
    m_message = named(new QLabel, "message", QStringLiteral("Outcome"));
    m_message->setWordWrap(true);
    toolkit::readShownText(m_message);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Lesson:"), m_lesson);
    form->addRow(QString(), m_chooseAny);
    form->addRow(QStringLiteral("Characters:"), m_characters);
    form->addRow(QStringLiteral("Best score:"), m_best);
    form->addRow(QStringLiteral("Character speed (wpm):"), m_characterSpeed);
    form->addRow(QStringLiteral("Effective speed (wpm):"), m_effectiveSpeed);
    form->addRow(QStringLiteral("Lesson length (min):"), m_lessonLength);
    form->addRow(QStringLiteral("Pass mark (%):"), m_passMark);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_startButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addWidget(m_message);
    layout->addStretch();

    // Progress must load before setValue, otherwise the value would be clamped to the first
    // lesson. The connections come afterwards, so this start-up setValue does not save a choice.
    reloadProgress();
    m_lesson->setValue(training::currentLesson(m_progress));
    showLesson();
    toolkit::showText(m_message, m_history.message());

    connect(m_lesson, &QSpinBox::valueChanged, this, [this] {
        showLesson();
        saveChoice();
    });
    connect(m_chooseAny, &QCheckBox::toggled, this, [this](bool any) {
        // Lowering the maximum clamps a higher lesson, and that emits valueChanged, which shows
        // and saves the clamped lesson.
        m_progress.chooseAny = any;
        m_lesson->setMaximum(training::highestUnlocked(m_progress));
        saveChoice();
    });
    connect(m_characterSpeed, &QSpinBox::valueChanged, this,
            [this](int wpm) { m_effectiveSpeed->setMaximum(wpm); });
    connect(m_startButton, &QPushButton::clicked, this, &KochCourseWindow::startLesson);
    // The subscription lives in m_checkSaved, so callbacks stop with the window.
    m_checkSaved = m_history.store<training::CheckStore>().onSaved(
        [this](const training::CheckEntry& entry) { checkStored(entry); });
}

KochCourseWindow::~KochCourseWindow() = default;

void KochCourseWindow::reloadProgress() {
    m_progress = m_course.progress();
    // Blocks the toggled handler while loading, so the stored choice is not saved straight back.
    const QSignalBlocker blockAny(m_chooseAny);
    m_chooseAny->setChecked(m_progress.chooseAny);
    m_lesson->setMaximum(training::highestUnlocked(m_progress));
}

void KochCourseWindow::showLesson() {
    const std::int32_t lesson = m_lesson->value();
    m_characters->setText(lessonCharactersHtml(lesson));
    m_characters->setAccessibleDescription(
        QStringLiteral("%1, newest %2")
            .arg(QString::fromLatin1(training::lessonCharacters(lesson)))
            .arg(quoted(training::newestCharacter(lesson))));
    const auto best = m_progress.bestAccuracy.find(lesson);
    // Lessons with no stored check show "none yet".
    toolkit::showText(m_best, best == m_progress.bestAccuracy.end()
                                  ? QStringLiteral("none yet")
                                  : training::formatPercent(best->second));
}

void KochCourseWindow::saveChoice() {
    // On a failed save, the history's own message explains why.
    if (!m_course.saveChoice(m_lesson->value(), m_chooseAny->isChecked())) {
        toolkit::showText(m_message, m_history.message());
    }
}

void KochCourseWindow::startLesson() {
    const int wpm = m_characterSpeed->value();
    const int spacingWpm = m_effectiveSpeed->value();
    // With no device ticked nothing sounds, but the lesson still needs a length: the timing
    // counts that as the sound card.
    const engine::ElementTiming timing =
        engine::elementTiming(m_training.session().outputDevice(), wpm, spacingWpm);
    const std::int32_t lesson = m_lesson->value();
    practice::Random& random = m_training.random();
    // Reseeds before building, so each lesson draws fresh groups.
    random.reseed();
    std::string text = training::buildLessonText(
        lesson, std::int64_t{m_lessonLength->value()} * 60'000, timing, random);
    m_training.exercise().start(
        std::move(text), ExerciseKeying{wpm, spacingWpm, std::nullopt},
        training::ExerciseContext::ofLesson(lesson, m_passMark->value() / 100.0));
    saveChoice();
}

void KochCourseWindow::checkStored(const training::CheckEntry& entry) {
    // Checks of free practice carry no lesson and leave the window unchanged.
    if (!entry.lesson) return;
    const std::int32_t lesson = *entry.lesson;
    // The pass mark stored with the check wins; the box's value stands in only when none was
    // stored.
    const double passMark = entry.passMark.value_or(m_passMark->value() / 100.0);
    // Reloads first, so the maximum already includes any lesson this check unlocked.
    reloadProgress();
    QString message = lessonOutcome(lesson, entry.result.accuracy(), passMark);
    // A history error is appended on its own line.
    if (!m_history.message().isEmpty()) message += QLatin1Char('\n') + m_history.message();
    toolkit::showText(m_message, message);
    // Only moves on when the learner still shows the checked lesson. The min keeps it within the
    // unlocked range, so a passed last lesson stays put. setValue then saves the choice through
    // valueChanged.
    if (training::passes(entry.result.accuracy(), passMark) && m_lesson->value() == lesson) {
        m_lesson->setValue(std::min(lesson + 1, m_lesson->maximum()));
    }
    // Called even when the lesson did not change, so the best score reflects the new check.
    showLesson();
}

}  // namespace ui
