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
    m_startTimer = new QTimer(this);
    m_startTimer->setObjectName(QStringLiteral("startTimer"));
    m_startTimer->setSingleShot(true);
    m_startTimer->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % early
    m_startTimer->setInterval(kStartDelayMs);
    connect(m_startTimer, &QTimer::timeout, this, [this] { m_session.playFromStart(); });
}

void MainWindowExercise::start(std::string text, std::optional<ExerciseKeying> keying,
                               training::ExerciseContext context) {
    m_startTimer->stop();
    const std::uint64_t start = ++m_starts;
    QPointer<MainWindowExercise> self(this);
    m_session.stopThen([self, start, text = std::move(text), keying = std::move(keying),
                        context = std::move(context)] {
        if (self == nullptr || self->m_starts != start) return;
        self->prepare(text, keying, context);
    });
}

bool MainWindowExercise::isWaiting() const {
    return m_startTimer->isActive();
}

void MainWindowExercise::prepare(const std::string& text,
                                 const std::optional<ExerciseKeying>& keying,
                                 const training::ExerciseContext& context) {
    if (keying) {
        if (!m_session.showSpeeds(keying->wpm, keying->spacingWpm)) return;
        if (keying->toneHz && !m_session.showTone(*keying->toneHz)) return;
    }
    practice::PracticeTextTarget& target = m_session.practiceText();
    target.clear();
    target.setText(text);
    // The playback below is the one start; an auto-play the new text armed would be a second.
    m_session.cancelAutoPlay();
    m_session.hideTextWhilePlaying();
    if (CopySheet* sheet = m_copySheet ? m_copySheet() : nullptr) sheet->beginCopy(context);
    m_startTimer->start();
}

}  // namespace ui
