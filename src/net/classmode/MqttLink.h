#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <map>
#include <mutex>

struct mosquitto;
struct mosquitto_message;

namespace net::classmode {

/// How to reach and log in to a class's broker.
struct BrokerAccount {
    QString host = QStringLiteral("127.0.0.1");
    std::uint16_t port = 1883;
    QString username;
    QString password;  ///< held in memory only for the connection's life
    enum class Tls {
        Off,
        SystemCertificates,  ///< verified against the system's CA store
        CaFile,              ///< verified against caFile (PEM)
    };
    Tls tls = Tls::Off;
    QString caFile;
    int connectTimeoutMs = 5000;  ///< time to wait for the broker's first answer [ms]
};

/// One MQTT 3.1.1 client on libmosquitto with a persistent session: the broker keeps its
/// subscriptions and the QoS 1 messages that come while it is away, for as long as the same
/// client id comes back. libmosquitto's network thread reads and writes; every event is
/// handed to the thread that created the link as a queued signal, so slots run on the UI
/// thread. After the first connection the link reconnects by itself when the broker goes
/// away; the first connection must succeed within connectTimeoutMs.
class MqttLink : public QObject {
    Q_OBJECT
public:
    /// clientId: stable for one participant, 1 to 64 characters. Create on the UI thread.
    explicit MqttLink(const QString& clientId, QObject* parent = nullptr);
    /// Closes and joins the network thread.
    ~MqttLink() override;

    /// A retained QoS 1 message the broker publishes when the link drops without close().
    /// Before open.
    void setWill(const QString& topic, const QByteArray& payload);
    /// When the subscriptions are made: only when the broker has no session of this client
    /// (a kept session's queued messages are not overtaken by retained ones), or on every
    /// connection (the retained messages come again each time).
    enum class Renewal { WithoutSession, OnEveryConnection };
    /// Topic filters subscribed at QoS 1. Before open.
    void setSubscriptions(const QStringList& filters, Renewal renewal = Renewal::WithoutSession);

    /// Starts connecting; connected or failed follows. UI thread.
    void open(const BrokerAccount& account);
    /// Disconnects cleanly (the will is not sent) and stops the network thread. UI thread.
    void close();
    /// Whether the broker has accepted the link and it has not dropped since. UI thread.
    bool isConnected() const { return m_state == State::Connected; }

    /// Publishes at QoS 1; while the link is down it is sent when it is back. Returns the
    /// message id, or 0 when libmosquitto refused it (refusal says why). UI thread.
    int publish(const QString& topic, const QByteArray& payload, bool retain,
                QString* refusal = nullptr);

signals:
    /// The broker accepted the link (again). sessionPresent: it still had this client's session.
    void connected(bool sessionPresent);
    /// The link did not come up or cannot come back: the broker refused it (its reason), TLS
    /// failed (a certificate not trusted, say), or there was no connection within
    /// connectTimeoutMs (with the last error). The link is closed.
    void failed(const QString& reason);
    /// An established link dropped; it reconnects by itself.
    void lost(const QString& reason);
    void messageArrived(const QString& topic, const QByteArray& payload);
    /// The broker acknowledged a message.
    void published(int messageId);
    /// The broker refused a subscription (its ACL). Mosquitto grants an MQTT 3.1.1 subscription
    /// and withholds what the ACL forbids instead.
    void subscriptionRefused(const QString& filter);

private:
    enum class State { Closed, Connecting, Connected, Reconnecting };

    static void onConnect(mosquitto* client, void* self, int code, int flags);
    static void onDisconnect(mosquitto* client, void* self, int code);
    static void onLog(mosquitto* client, void* self, int level, const char* text);
    static void onMessage(mosquitto* client, void* self, const mosquitto_message* message);
    static void onPublish(mosquitto* client, void* self, int messageId);
    static void onSubscribe(mosquitto* client, void* self, int messageId, int count,
                            const int* granted);

    void handleConnected(bool sessionPresent);     ///< UI thread
    void handleRefused(const QString& reason);     ///< UI thread
    void handleDropped(const QString& reason);     ///< UI thread
    void handleTlsFailure(const QString& reason);  ///< UI thread
    void giveUp(const QString& reason);            ///< UI thread
    void stopThread();                             ///< UI thread

    QString m_clientId;
    QString m_willTopic;
    QByteArray m_willPayload;
    QStringList m_subscriptions;
    Renewal m_renewal = Renewal::WithoutSession;
    QString m_where;  ///< "host:port", for messages
    mosquitto* m_client = nullptr;
    bool m_threadRunning = false;
    State m_state = State::Closed;  ///< UI thread
    QTimer m_deadline;              ///< first connection
    std::mutex m_pendingMutex;
    std::map<int, QString> m_pendingSubscriptions;  ///< by message id (network thread)
    QString m_lastError;                            ///< network thread, under m_pendingMutex
};

}  // namespace net::classmode
