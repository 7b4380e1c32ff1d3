/*
 * Starts a copy exercise in three stages: stop the running playback, then set fields, text and
 * copy sheet inside the stopThen callback, then play after a single-shot delay. Each stage may run
 * after another start() or after this object is gone. A counter of calls to start() and a QPointer
 * let each stage see either case and drop out.
 */
#include "ui/training/MainWindowExercise.h"

#include <QPointer>
#include <QTimer>

#include "practice/PracticeTextTarget.h"
#include "ui/training/CopySheet.h"
#include "ui/training/PracticeSession.h"

namespace ui {

MainWindowExercise::MainWindowExercise(PracticeSession& session,
                                       std::function<CopySheet*()> copySheet, QObject* parent)
    : QObject(parent), m_session(session), m_copySheet(std::move(copySheet)) {
    // A child of this object, so the timer and any pending timeout go when the exercise is
    // deleted.
    m_startTimer = new QTimer(this);
    m_startTimer->setObjectName(QStringLiteral("startTimer"));
    m_startTimer->setSingleShot(true);
    m_startTimer->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % early
    m_startTimer->setInterval(kStartDelayMs);
    connect(m_startTimer, &QTimer::timeout, this, [this] { m_session.playFromStart(); });
}

void MainWindowExercise::start(std::string text, std::optional<ExerciseKeying> keying,
                               training::ExerciseContext context, std::function<void()> ready) {
    m_startTimer->stop();
    // Each call takes a fresh number. For example, start A takes 1, start B takes 2 before A's
    // stop has ended, and A's callback then sees 2 != 1 and returns without touching the window.
    const std::uint64_t start = ++m_starts;
    QPointer<MainWindowExercise> self(this);
    m_session.stopThen([self, start, text = std::move(text), keying = std::move(keying),
                        context = std::move(context), ready = std::move(ready)] {
        if (self == nullptr || self->m_starts != start) return;
        if (!self->prepare(text, keying, context)) return;
        if (ready) ready();
        // ready may have started another exercise, or deleted this one.
        if (self != nullptr && self->m_starts == start) self->m_startTimer->start();
    });
}

bool MainWindowExercise::isWaiting() const {
    return m_startTimer->isActive();
}

bool MainWindowExercise::prepare(const std::string& text,
                                 const std::optional<ExerciseKeying>& keying,
                                 const training::ExerciseContext& context) {
    if (keying) {
        // A refused field ends the preparation before the text is replaced, and the false return
        // keeps the timer from starting.
        if (!m_session.showSpeeds(keying->wpm, keying->spacingWpm)) return false;
        if (keying->toneHz && !m_session.showTone(*keying->toneHz)) return false;
    }
    practice::PracticeTextTarget& target = m_session.practiceText();
    target.clear();
    target.setText(text);
    // The playback below is the one start; an auto-play the new text armed would be a second.
    m_session.cancelAutoPlay();
    m_session.hideTextWhilePlaying();
    // The sheet is asked for now rather than kept, so a sheet closed since the last exercise is
    // not used.
    if (CopySheet* sheet = m_copySheet ? m_copySheet() : nullptr) sheet->beginCopy(context);
    return true;
}

}  // namespace ui
