#pragma once

#include <QGroupBox>
#include <QPointer>
#include <QString>
#include <functional>

#include "net/classmode/ClassClient.h"
#include "training/CheckStore.h"

class QLabel;

namespace ui {

class TrainingCoordinator;

/// The learner's part of the "Class" window: each text the instructor sends starts as a copy
/// exercise on the main window, and the learner's checked copy of it goes back to the
/// instructor. Works on the learner's client while one is attached. UI thread only.
class LearnerPanel : public QGroupBox {
public:
    /// training: the exercise and the history whose saved checks are published; status shows
    /// what happened. training outlives the panel.
    LearnerPanel(TrainingCoordinator& training, std::function<void(const QString&)> status,
                 QWidget* parent = nullptr);

    /// The client of the class className, where the learner is called name, from now on
    /// (nullptr: none).
    void attach(net::classmode::LearnerClient* client, const QString& className,
                const QString& name);

private:
    void startText(const net::classmode::ClassText& text);
    /// The main window has taken text: checks from now on are of it.
    void textTaken(const net::classmode::ClassText& text);
    void publishCheck(const training::CheckEntry& entry);

    QLabel* m_lastText;  ///< the last text received

    TrainingCoordinator& m_training;
    std::function<void(const QString&)> m_status;
    QPointer<net::classmode::LearnerClient> m_client;
    QString m_className;
    QString m_name;
    QString m_currentTextId;  ///< the text the learner copies now
    training::CheckStore::Subscription m_checkSaved;
};

/// A learner's stored check as the instructor receives it, for the text textId; the
/// characters' counts are keyed by the characters, not their Windows-1252 codes.
net::classmode::LearnerResult learnerResultOf(const training::CheckEntry& entry,
                                              const QString& textId, const QString& name);

}  // namespace ui
