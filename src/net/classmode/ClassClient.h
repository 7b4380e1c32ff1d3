#pragma once

#include <QObject>
#include <QString>

#include "net/classmode/ClassMessage.h"
#include "net/classmode/ClassTopics.h"
#include "net/classmode/MqttLink.h"

namespace net::classmode {

/// The user name the instructor logs in with; a learner logs in with his learner id.
inline constexpr char kInstructorUser[] = "instructor";

/// A learner in one class: receives the instructor's texts and publishes his results and his
/// presence. Lives on the UI thread; its signals come there.
class LearnerClient : public QObject {
    Q_OBJECT
public:
    /// className and learnerId valid (isValidName); learnerId is his user name and client id,
    /// the same from one session to the next, so that texts sent while he is away reach him.
    LearnerClient(const QString& className, const QString& learnerId, const QString& displayName,
                  QObject* parent = nullptr);
    /// Closes, saying he is offline.
    ~LearnerClient() override;

    /// Connects as learnerId unless account names another user. UI thread.
    void open(BrokerAccount account);
    /// Says he is offline and disconnects. UI thread.
    void close();
    /// Publishes result under his id; returns the message id or 0 (refusal says why). UI thread.
    int sendResult(const LearnerResult& result, QString* refusal = nullptr);

    MqttLink& link() { return m_link; }
    const QString& learnerId() const { return m_learnerId; }

signals:
    /// A text of the instructor, once per text id, also when it came while he was away.
    void textReceived(const net::classmode::ClassText& text);
    /// A message on the text topic that is not a valid text, with the decoder's reason.
    void messageRefused(const QString& reason);

private:
    void handleMessage(const QString& topic, const QByteArray& payload);

    ClassTopics m_topics;
    QString m_learnerId;
    QString m_displayName;
    QString m_lastTextId;
    MqttLink m_link;
};

/// The instructor of one class: sends texts, receives every learner's results and presence.
/// Lives on the UI thread; its signals come there.
class InstructorClient : public QObject {
    Q_OBJECT
public:
    /// className valid (isValidName).
    explicit InstructorClient(const QString& className, QObject* parent = nullptr);

    /// Connects as kInstructorUser unless account names another user; on every connection
    /// subscribes again, so that the retained presence of the whole class comes back. UI thread.
    void open(BrokerAccount account);
    void close();
    /// Publishes text as the class's current text (retained, so a learner who comes later
    /// gets it too); returns the message id or 0 (refusal says why). UI thread.
    int sendText(const ClassText& text, QString* refusal = nullptr);

    /// Sets learnerId's kept presence to offline. For a learner taken out of the class:
    /// mosquitto closes his connection without sending his will. UI thread.
    int markOffline(const QString& learnerId);

    MqttLink& link() { return m_link; }

signals:
    void resultReceived(const QString& learnerId, const net::classmode::LearnerResult& result);
    void presenceChanged(const QString& learnerId, const net::classmode::Presence& presence);
    /// A message of the class that is not valid, with the topic and the decoder's reason.
    void messageRefused(const QString& reason);

private:
    void handleMessage(const QString& topic, const QByteArray& payload);

    ClassTopics m_topics;
    MqttLink m_link;
};

}  // namespace net::classmode
