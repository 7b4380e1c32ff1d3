/*
 * Turns the instructor's texts into copy exercises on the main window, and sends the learner's
 * saved checks of those texts back as results. Once a client is attached, each textReceived starts
 * an exercise tagged with the class's name. When the main window takes the text, its id becomes
 * the current text. Each check the store saves then reaches publishCheck, which sends it only when
 * a client, a current text and a matching class name are all present.
 */
#include "ui/classroom/LearnerPanel.h"

#include <QLabel>
#include <QVBoxLayout>
#include <optional>

#include "engine/PracticeText.h"
#include "toolkit/Accessibility.h"
#include "toolkit/Placing.h"
#include "training/CheckReport.h"
#include "training/ExerciseContext.h"
#include "ui/classroom/ClassLabels.h"
#include "ui/training/PracticeSession.h"
#include "ui/training/TrainingCoordinator.h"

namespace ui {
namespace {

using namespace net::classmode;

// Turns one stored character code into text through engine::fromCp1252, so that results carry
// characters rather than codes.
QString firstCharacter(std::uint8_t code) {
    const char c = static_cast<char>(code);
    return engine::fromCp1252(std::string_view(&c, 1));
}

}  // namespace

LearnerResult learnerResultOf(const training::CheckEntry& entry, const QString& textId,
                              const QString& name) {
    const training::CheckResult& r = entry.result;
    LearnerResult result;
    result.textId = textId;
    result.name = name;
    result.accuracy = r.accuracy();
    result.sentChars = r.sentChars;
    result.correct = r.correct;
    result.wrong = r.wrong;
    result.missed = r.missed;
    result.extra = r.extra;
    for (const auto& [code, counts] : r.perCharacter) {
        const QString text = firstCharacter(code);
        // If decoding gives nothing, the counts are kept under '?'; otherwise under the first code
        // point of the decoded text.
        const char32_t character = text.isEmpty() ? U'?' : text.toUcs4().front();
        result.characters[character] = {counts.sent, counts.correct, counts.wrong, counts.missed,
                                        counts.extra};
    }
    result.copy = entry.copy;
    // The result's time is sent in UTC, whatever zone the check was stored in.
    result.copiedAt = entry.checkedAt.toUTC();
    return result;
}

LearnerPanel::LearnerPanel(TrainingCoordinator& training,
                           std::function<void(const QString&)> status, QWidget* parent)
    : QGroupBox(QStringLiteral("Learner"), parent),
      m_training(training),
      m_status(std::move(status)) {
    toolkit::named(this, "learnerBox", QStringLiteral("Learner"));
    m_lastText = toolkit::named(new QLabel(QStringLiteral("No text received yet.")), "lastText",
                                QStringLiteral("Last text"));
    m_lastText->setWordWrap(true);
    toolkit::readShownText(m_lastText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lastText);
    // Results are published from the store's saves rather than from the Check button, so every
    // saved check, including the one made automatically at playback end, passes through
    // publishCheck.
    m_checkSaved = m_training.history().store<training::CheckStore>().onSaved(
        [this](const training::CheckEntry& entry) { publishCheck(entry); });
}

void LearnerPanel::attach(LearnerClient* client, const QString& className, const QString& name) {
    m_client = client;
    m_className = className;
    m_name = name;
    // Clearing the text id stops checks of an earlier class's text from being published to the new
    // client before a text of this class has been taken.
    m_currentTextId.clear();
    if (client != nullptr)
        connect(client, &LearnerClient::textReceived, this, &LearnerPanel::startText);
}

void LearnerPanel::startText(const ClassText& text) {
    std::optional<ExerciseKeying> keying;
    if (text.keying) {
        keying = ExerciseKeying{text.keying->wpm, text.keying->spacingWpm, text.keying->toneHz};
    }
    // Until the main window has taken the text, a check is still one of the text before.
    QPointer<LearnerPanel> self(this);
    // The class name set here comes back as entry.className in the saved check, which is how
    // publishCheck tells class checks from plain practice; the QPointer guard keeps the callback
    // harmless if the panel is gone by the time the main window takes the text.
    m_training.exercise().start(engine::toCp1252(text.text), keying,
                                training::ExerciseContext::ofClass(m_className), [self, text] {
                                    if (self != nullptr) self->textTaken(text);
                                });
}

void LearnerPanel::textTaken(const ClassText& text) {
    m_currentTextId = text.id;
    toolkit::showText(
        m_lastText,
        QStringLiteral("Text of %1 received: %2 characters%3. Copy it in the "
                       "\"Copy check\" window.")
            .arg(classTimeText(text.sentAt))
            .arg(text.text.size())
            .arg(text.keying ? QStringLiteral(" at %1/%2 wpm (%3)")
                                   .arg(text.keying->wpm)
                                   .arg(text.keying->spacingWpm)
                                   .arg(parisOf(*text.keying, m_training.session().outputDevice()))
                             : QString()));
}

void LearnerPanel::publishCheck(const training::CheckEntry& entry) {
    // Nothing is sent without a live client, before any text has been taken, or for a check made
    // outside this class.
    if (!m_client || m_currentTextId.isEmpty() || entry.className != m_className) return;
    // The check made as the playback ends, before anything was typed, is no copy to report.
    if (entry.copy.trimmed().isEmpty()) {
        m_status(QStringLiteral("Type your copy and press \"Check\" to send your result."));
        return;
    }
    LearnerResult result = learnerResultOf(entry, m_currentTextId, m_name);
    // The length is counted in code points, so a character outside the 16-bit range counts once,
    // not twice.
    if (static_cast<std::size_t>(result.copy.toUcs4().size()) > kMaxTextCharacters) {
        m_status(QStringLiteral("Your copy is over %1 characters and was not sent.")
                     .arg(kMaxTextCharacters));
        return;
    }
    QString refusal;
    // A return of 0 means the client refused, and refusal then holds the reason shown to the
    // learner.
    if (m_client->sendResult(result, &refusal) == 0) {
        m_status(QStringLiteral("Your result was not sent: %1").arg(refusal));
        return;
    }
    m_status(QStringLiteral("Your result (%1) was sent to the instructor.")
                 .arg(training::formatPercent(result.accuracy)));
}

}  // namespace ui
