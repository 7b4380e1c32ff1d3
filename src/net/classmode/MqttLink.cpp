/*
 * Wraps one libmosquitto client whose network thread runs the static callbacks. Each callback
 * recovers the link from the user pointer and queues a handler onto the link's thread, where
 * m_state decides what the event means. open configures the client, starts the first connect and
 * the loop, and arms m_deadline; stopThread tears it all down. m_pendingMutex guards what both
 * threads touch: the last error text and the subscription ids awaiting acknowledgement.
 */
#include "net/classmode/MqttLink.h"

#include <mosquitto.h>

#include <QMetaObject>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace net::classmode {
namespace {

// Keep-alive interval handed to mosquitto_connect_async.
constexpr int kKeepAliveSeconds = 30;
// Every publish, subscription and the will use QoS 1 (at least once), so a receiver may see a
// message twice.
constexpr int kQos = 1;
/// Debian's directory of trusted certificates, hashed for OpenSSL.
constexpr char kSystemCertificates[] = "/etc/ssl/certs";

void initialiseLibrary() {
    // call_once runs the library's process-wide initialisation a single time, however many links
    // are opened.
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

/// libmosquitto's words for code, without a final full stop.
QString errorText(int code) {
    // For MOSQ_ERR_ERRNO the cause is in errno, so the text comes from strerror.
    if (code == MOSQ_ERR_ERRNO) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    QString text = QString::fromUtf8(mosquitto_strerror(code));
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text;
}

}  // namespace

MqttLink::MqttLink(const QString& clientId, QObject* parent)
    : QObject(parent), m_clientId(clientId) {
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // A link that connected has stopped the timer and a closed one is not Connecting, so this
        // fires only while the first connection is pending.
        if (m_state != State::Connecting) {
            return;
        }
        // The interval is in milliseconds; 5000 reads "within 5 s".
        QString reason = QStringLiteral("No connection to the broker at %1 within %2 s")
                             .arg(m_where)
                             .arg(m_deadline.interval() / 1000.0);
        {
            const std::lock_guard lock(m_pendingMutex);
            if (!m_lastError.isEmpty()) {
                reason += QStringLiteral(" (%1)").arg(m_lastError);
            }
        }
        giveUp(reason + QLatin1Char('.'));
    });
}

MqttLink::~MqttLink() {
    stopThread();
}

void MqttLink::setWill(const QString& topic, const QByteArray& payload) {
    m_willTopic = topic;
    m_willPayload = payload;
}

void MqttLink::setSubscriptions(const QStringList& filters, Renewal renewal) {
    m_subscriptions = filters;
    m_renewal = renewal;
}

void MqttLink::open(const BrokerAccount& account) {
    // Destroying any previous client first lets open be called again on the same link.
    stopThread();
    initialiseLibrary();
    m_where = QStringLiteral("%1:%2").arg(account.host).arg(account.port);
    {
        const std::lock_guard lock(m_pendingMutex);
        m_lastError.clear();
        // Ids from an earlier client would not match this client's acknowledgements.
        m_pendingSubscriptions.clear();
    }
    // clean_session false: the broker keeps the subscriptions and queues what comes while away.
    m_client = mosquitto_new(m_clientId.toUtf8().constData(), false, this);
    if (m_client == nullptr) {
        giveUp(QStringLiteral("Cannot create an MQTT client: %1.").arg(errorText(MOSQ_ERR_ERRNO)));
        return;
    }
    mosquitto_int_option(m_client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_int_option(m_client, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_username_pw_set(m_client, account.username.toUtf8().constData(),
                              account.password.toUtf8().constData());
    if (!m_willTopic.isEmpty()) {
        // Retained, so the broker keeps the will's state for anyone who subscribes later.
        mosquitto_will_set(m_client, m_willTopic.toUtf8().constData(), int(m_willPayload.size()),
                           m_willPayload.constData(), kQos, true);
    }
    // Tls::Off leaves this at success and the connection unencrypted.
    int tls = MOSQ_ERR_SUCCESS;
    if (account.tls == BrokerAccount::Tls::SystemCertificates) {
        tls = mosquitto_tls_set(m_client, nullptr, kSystemCertificates, nullptr, nullptr, nullptr);
    } else if (account.tls == BrokerAccount::Tls::CaFile) {
        tls = mosquitto_tls_set(m_client, account.caFile.toLocal8Bit().constData(), nullptr,
                                nullptr, nullptr, nullptr);
    }
    if (tls != MOSQ_ERR_SUCCESS) {
        giveUp(QStringLiteral("Cannot use the certificates: %1.").arg(errorText(tls)));
        return;
    }
    mosquitto_connect_with_flags_callback_set(m_client, &MqttLink::onConnect);
    mosquitto_disconnect_callback_set(m_client, &MqttLink::onDisconnect);
    mosquitto_message_callback_set(m_client, &MqttLink::onMessage);
    mosquitto_publish_callback_set(m_client, &MqttLink::onPublish);
    mosquitto_subscribe_callback_set(m_client, &MqttLink::onSubscribe);
    mosquitto_log_callback_set(m_client, &MqttLink::onLog);
    // Retries wait from 1 s, growing exponentially up to 4 s.
    mosquitto_reconnect_delay_set(m_client, 1, 4, true);

    m_state = State::Connecting;
    m_deadline.start(account.connectTimeoutMs);
    // Before the thread starts, so that its loop finds the connection under way; a refused
    // or slow first attempt is retried by the loop until the deadline.
    const int started = mosquitto_connect_async(m_client, account.host.toUtf8().constData(),
                                                account.port, kKeepAliveSeconds);
    if (started == MOSQ_ERR_TLS) {
        // The handshake can fail at once on a near broker; the log callback has said why.
        QString reason;
        {
            const std::lock_guard lock(m_pendingMutex);
            reason = m_lastError;
        }
        handleTlsFailure(reason.isEmpty() ? errorText(started) : reason);
        return;
    }
    if (started != MOSQ_ERR_SUCCESS && started != MOSQ_ERR_ERRNO) {
        giveUp(QStringLiteral("Cannot connect to %1: %2.").arg(m_where, errorText(started)));
        return;
    }
    // Here MOSQ_ERR_ERRNO means the first TCP attempt failed; the loop retries until the deadline,
    // which quotes this text if none succeeds.
    if (started == MOSQ_ERR_ERRNO) {
        const std::lock_guard lock(m_pendingMutex);
        m_lastError = errorText(started);
    }
    const int loop = mosquitto_loop_start(m_client);
    if (loop != MOSQ_ERR_SUCCESS) {
        giveUp(QStringLiteral("Cannot start the network thread: %1.").arg(errorText(loop)));
        return;
    }
    // Tells stopThread it must join the loop before destroying the client.
    m_threadRunning = true;
}

void MqttLink::close() {
    stopThread();
}

int MqttLink::publish(const QString& topic, const QByteArray& payload, bool retain,
                      QString* refusal) {
    // Before open, after close or after a failure there is no client to queue the message on.
    if (m_client == nullptr) {
        if (refusal) {
            *refusal = QStringLiteral("Not connected to the broker.");
        }
        return 0;
    }
    int messageId = 0;
    // messageId is filled in here; published later reports the broker's acknowledgement of the
    // same id.
    const int code = mosquitto_publish(m_client, &messageId, topic.toUtf8().constData(),
                                       int(payload.size()), payload.constData(), kQos, retain);
    if (code != MOSQ_ERR_SUCCESS) {
        if (refusal) {
            *refusal = errorText(code);
        }
        return 0;
    }
    return messageId;
}

void MqttLink::onConnect(mosquitto* client, void* self, int code, int flags) {
    auto* link = static_cast<MqttLink*>(self);
    if (code != 0) {
        // Stops the loop's retries: a refusal does not change by asking again.
        mosquitto_disconnect(client);
        // The CONNACK return code turned into the broker's reason.
        const QString reason = QString::fromUtf8(mosquitto_connack_string(code));
        QMetaObject::invokeMethod(
            link, [link, reason] { link->handleRefused(reason); }, Qt::QueuedConnection);
        return;
    }
    // Bit 0 of the CONNACK flags is the session-present flag.
    const bool sessionPresent = (flags & 1) != 0;
    // A kept session has its subscriptions; subscribing again would have the broker send the
    // retained messages again, ahead of those it queued while the link was away.
    if (!sessionPresent || link->m_renewal == Renewal::OnEveryConnection) {
        const std::lock_guard lock(link->m_pendingMutex);
        // Each id is recorded so onSubscribe can name a refused filter; a subscribe call that
        // fails here is not recorded and is never reported.
        for (const QString& filter : link->m_subscriptions) {
            int messageId = 0;
            if (mosquitto_subscribe(client, &messageId, filter.toUtf8().constData(), kQos) ==
                MOSQ_ERR_SUCCESS) {
                link->m_pendingSubscriptions[messageId] = filter;
            }
        }
    }
    QMetaObject::invokeMethod(
        link, [link, sessionPresent] { link->handleConnected(sessionPresent); },
        Qt::QueuedConnection);
}

void MqttLink::onDisconnect(mosquitto*, void* self, int code) {
    // Code 0 follows mosquitto_disconnect from stopThread or a refused onConnect, and those paths
    // report by themselves.
    if (code == 0) {
        return;  // asked for
    }
    auto* link = static_cast<MqttLink*>(self);
    // Any other code is an unexpected drop the loop recovers from; the text is kept as the last
    // error in case the first connection never comes.
    const QString reason = errorText(code);
    {
        const std::lock_guard lock(link->m_pendingMutex);
        link->m_lastError = reason;
    }
    QMetaObject::invokeMethod(
        link, [link, reason] { link->handleDropped(reason); }, Qt::QueuedConnection);
}

void MqttLink::onLog(mosquitto*, void* self, int level, const char* text) {
    // A failed TLS handshake ends the network thread without a callback and without a retry;
    // its log line is the only word of why.
    if (level != MOSQ_LOG_ERR) {
        return;
    }
    auto* link = static_cast<MqttLink*>(self);
    const QString reason = QString::fromUtf8(text);
    {
        const std::lock_guard lock(link->m_pendingMutex);
        link->m_lastError = reason;
    }
    // Only OpenSSL errors end the attempt; other error lines are just kept as the last error.
    if (reason.startsWith(QLatin1String("OpenSSL Error"))) {
        QMetaObject::invokeMethod(
            link, [link, reason] { link->handleTlsFailure(reason); }, Qt::QueuedConnection);
    }
}

void MqttLink::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* link = static_cast<MqttLink*>(self);
    // Topic and payload are copied into Qt types before the callback returns, so the queued lambda
    // owns its data.
    QString topic = QString::fromUtf8(message->topic);
    QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
    QMetaObject::invokeMethod(
        link,
        [link, topic = std::move(topic), payload = std::move(payload)] {
            emit link->messageArrived(topic, payload);
        },
        Qt::QueuedConnection);
}

void MqttLink::onPublish(mosquitto*, void* self, int messageId) {
    auto* link = static_cast<MqttLink*>(self);
    QMetaObject::invokeMethod(
        link, [link, messageId] { emit link->published(messageId); }, Qt::QueuedConnection);
}

void MqttLink::onSubscribe(mosquitto*, void* self, int messageId, int count, const int* granted) {
    auto* link = static_cast<MqttLink*>(self);
    QString filter;
    {
        const std::lock_guard lock(link->m_pendingMutex);
        const auto found = link->m_pendingSubscriptions.find(messageId);
        // Unknown ids are ignored; each recorded id is erased once its acknowledgement is handled.
        if (found == link->m_pendingSubscriptions.end()) {
            return;
        }
        filter = found->second;
        link->m_pendingSubscriptions.erase(found);
    }
    // 0x80 is the MQTT 3.1.1 SUBACK failure code; each subscribe call carries one filter, so only
    // the first grant is checked.
    if (count >= 1 && granted[0] == 0x80) {
        QMetaObject::invokeMethod(
            link, [link, filter] { emit link->subscriptionRefused(filter); }, Qt::QueuedConnection);
    }
}

void MqttLink::handleConnected(bool sessionPresent) {
    // A handler queued before close or a failure can run afterwards; Closed makes it do nothing.
    if (m_state == State::Closed) {
        return;
    }
    m_deadline.stop();
    m_state = State::Connected;
    emit connected(sessionPresent);
}

void MqttLink::handleRefused(const QString& reason) {
    if (m_state == State::Closed) {
        return;
    }
    giveUp(QStringLiteral("The broker at %1 refused the connection: %2").arg(m_where, reason));
}

void MqttLink::handleTlsFailure(const QString& reason) {
    if (m_state == State::Closed) {
        return;
    }
    giveUp(QStringLiteral("The TLS connection to %1 failed: %2.").arg(m_where, reason));
}

void MqttLink::handleDropped(const QString& reason) {
    // Drops before the first connection are left to the deadline, and lost is emitted once per
    // drop until the link connects again.
    if (m_state != State::Connected) {
        return;
    }
    m_state = State::Reconnecting;
    emit lost(QStringLiteral("The connection to %1 dropped: %2.").arg(m_where, reason));
}

void MqttLink::giveUp(const QString& reason) {
    stopThread();
    emit failed(reason);
}

void MqttLink::stopThread() {
    m_deadline.stop();
    // Closed is set first, so handlers still queued from the network thread find nothing to do.
    m_state = State::Closed;
    if (m_client == nullptr) {
        return;
    }
    // A clean DISCONNECT, so the broker discards the will.
    mosquitto_disconnect(m_client);
    if (m_threadRunning) {
        // Without force it waits for the network thread to end after the disconnect, before the
        // client is destroyed.
        mosquitto_loop_stop(m_client, false);
        m_threadRunning = false;
    }
    mosquitto_destroy(m_client);
    m_client = nullptr;
}

}  // namespace net::classmode
