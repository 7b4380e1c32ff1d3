/*
 * Wraps one MqttLink per role so that the UI deals in class messages rather than in topics and
 * payloads. The constructors set the subscriptions, the will and the signal connections, before
 * open() is called. A learner subscribes to the class text, publishes a retained online presence
 * each time the link connects, and leaves an offline will; he emits each decoded text, skipping a
 * repeat of the last one. The instructor subscribes to all results and presences, renewing the
 * subscriptions on every connection. Each decoded message becomes a signal, and each undecodable
 * one becomes messageRefused.
 */
#include "net/classmode/ClassClient.h"

namespace net::classmode {

LearnerClient::LearnerClient(const QString& className, const QString& learnerId,
                             const QString& displayName, QObject* parent)
    : QObject(parent),
      m_topics{className},
      m_learnerId(learnerId),
      m_displayName(displayName),
      m_link(learnerId) {
    // The broker publishes this offline presence for him when his connection ends without close().
    // It uses the same topic as the online presence below.
    m_link.setWill(m_topics.presence(learnerId), encodePresence({displayName, false}));
    m_link.setSubscriptions({m_topics.text()});
    connect(&m_link, &MqttLink::connected, this, [this] {
        // Retained, so that an instructor who subscribes later still sees him online. It is sent
        // on every connection, so a reconnection undoes a will that was published earlier.
        m_link.publish(m_topics.presence(m_learnerId), encodePresence({m_displayName, true}), true);
    });
    connect(&m_link, &MqttLink::messageArrived, this, &LearnerClient::handleMessage);
}

LearnerClient::~LearnerClient() {
    close();
}

// The account is taken by value, so filling in the default user name changes only this copy.
void LearnerClient::open(BrokerAccount account) {
    if (account.username.isEmpty()) {
        account.username = m_learnerId;
    }
    m_link.open(account);
}

void LearnerClient::close() {
    // The offline presence can only go out over a live link. When there is none, the will is what
    // reports him gone.
    if (m_link.isConnected()) {
        m_link.publish(m_topics.presence(m_learnerId), encodePresence({m_displayName, false}),
                       true);
    }
    m_link.close();
}

int LearnerClient::sendResult(const LearnerResult& result, QString* refusal) {
    // Not retained: unlike the text and the presence, a result is a single message for the
    // instructor. The message id and refusal come straight from publish.
    return m_link.publish(m_topics.result(m_learnerId), encodeResult(result), false, refusal);
}

void LearnerClient::handleMessage(const QString& topic, const QByteArray& payload) {
    // A message on any other topic of the class is dropped without a signal.
    if (m_topics.parse(topic).kind != ClassTopics::Kind::Text) {
        return;
    }
    Decoded<ClassText> text = decodeText(payload);
    if (!text) {
        emit messageRefused(QStringLiteral("Refused a text: %1.").arg(text.refusal));
        return;
    }
    // The broker sends the retained text again when the subscription is made again.
    if (text.message->id == m_lastTextId) {
        return;
    }
    // Only the last id is kept, so only a repeat that comes right after its original is dropped.
    // For example, texts A, B and then A again emit three times.
    m_lastTextId = text.message->id;
    emit textReceived(*text.message);
}

InstructorClient::InstructorClient(const QString& className, QObject* parent)
    : QObject(parent), m_topics{className}, m_link(instructorClientId(className)) {
    // A kept session has the subscriptions, but the retained presences come only with a new
    // subscription, and a restarted instructor has nothing else to know who is there.
    m_link.setSubscriptions({m_topics.results(), m_topics.presences()},
                            MqttLink::Renewal::OnEveryConnection);
    connect(&m_link, &MqttLink::messageArrived, this, &InstructorClient::handleMessage);
}

void InstructorClient::open(BrokerAccount account) {
    if (account.username.isEmpty()) {
        // The same default user name as the one the broker's accounts keep for the instructor.
        account.username = QLatin1String(kInstructorUser);
    }
    m_link.open(account);
}

void InstructorClient::close() {
    m_link.close();
}

int InstructorClient::sendText(const ClassText& text, QString* refusal) {
    // Retained, so the broker keeps it as the class's current text. Each sendText replaces the
    // text kept before.
    return m_link.publish(m_topics.text(), encodeText(text), true, refusal);
}

int InstructorClient::markOffline(const QString& learnerId) {
    // An empty name with online false, retained, overwrites whatever presence the broker kept for
    // learnerId.
    return m_link.publish(m_topics.presence(learnerId), encodePresence({QString(), false}), true);
}

void InstructorClient::handleMessage(const QString& topic, const QByteArray& payload) {
    const ClassTopics::Address address = m_topics.parse(topic);
    // The learner id comes from the topic, not from the payload. A topic of any other kind is
    // ignored.
    if (address.kind == ClassTopics::Kind::Result) {
        Decoded<LearnerResult> result = decodeResult(payload);
        if (result) {
            emit resultReceived(address.learnerId, *result.message);
        } else {
            emit messageRefused(QStringLiteral("Refused a result from %1: %2.")
                                    .arg(address.learnerId, result.refusal));
        }
    } else if (address.kind == ClassTopics::Kind::Presence) {
        Decoded<Presence> presence = decodePresence(payload);
        if (presence) {
            emit presenceChanged(address.learnerId, *presence.message);
        } else {
            emit messageRefused(QStringLiteral("Refused a presence of %1: %2.")
                                    .arg(address.learnerId, presence.refusal));
        }
    }
}

}  // namespace net::classmode
