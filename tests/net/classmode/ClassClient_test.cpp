// Class mode against a real mosquitto of the test's own, on a free port of 127.0.0.1.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "net/classmode/ClassClient.h"
#include "support/Loopback.h"
#include "support/PrivateBroker.h"

namespace net::classmode {
namespace {

using testsupport::spinUntil;

/// What a learner received.
struct LearnerProbe {
    // Every signal is connected before open, so nothing the link reports is missed. Text ids are
    // kept in arrival order, which lets tests compare whole sequences.
    LearnerProbe(const QString& id, const BrokerAccount& account)
        : client(QStringLiteral("class1"), id, QStringLiteral("Learner ") + id) {
        QObject::connect(&client, &LearnerClient::textReceived,
                         [this](const ClassText& text) { texts.push_back(text.id); });
        QObject::connect(&client, &LearnerClient::messageRefused,
                         [this](const QString& reason) { refusals.push_back(reason); });
        // Counts every connected signal, so a reconnect after a broker restart raises it again.
        QObject::connect(&client.link(), &MqttLink::connected, [this] { ++connections; });
        // Keeps only the latest reason; tests poll isEmpty to learn that some failure arrived.
        QObject::connect(&client.link(), &MqttLink::failed,
                         [this](const QString& reason) { failure = reason; });
        client.open(account);
    }
    LearnerClient client;
    std::vector<QString> texts;
    std::vector<QString> refusals;
    int connections = 0;
    QString failure;
};

/// What the instructor received.
struct InstructorProbe {
    // Mirrors LearnerProbe for the instructor side and also counts broker acknowledgements of its
    // own publishes.
    explicit InstructorProbe(const BrokerAccount& account) : client(QStringLiteral("class1")) {
        QObject::connect(&client, &InstructorClient::resultReceived,
                         [this](const QString& learner, const LearnerResult& result) {
                             results.emplace_back(learner, result);
                         });
        QObject::connect(&client, &InstructorClient::presenceChanged,
                         [this](const QString& learner, const Presence& presence) {
                             presences.emplace_back(learner, presence);
                         });
        QObject::connect(&client, &InstructorClient::messageRefused,
                         [this](const QString& reason) { refusals.push_back(reason); });
        QObject::connect(&client.link(), &MqttLink::connected, [this] { ++connections; });
        QObject::connect(&client.link(), &MqttLink::published, [this] { ++acknowledged; });
        client.open(account);
    }
    InstructorClient client;
    int acknowledged = 0;  ///< messages the broker has taken
    std::vector<std::pair<QString, LearnerResult>> results;
    std::vector<std::pair<QString, Presence>> presences;
    std::vector<QString> refusals;
    int connections = 0;
};

// Builds a valid text with a fixed keying, stamped with the current UTC time; only the id and body
// vary between calls.
ClassText text(const char* id, const QString& body = QStringLiteral("CQ DE TEST K")) {
    return {QString::fromLatin1(id), body, ClassKeying{20, 15, 600},
            QDateTime::currentDateTimeUtc()};
}

// Builds a fixed result whose counts are self-consistent (1 correct + 1 missed = 2 sent), so
// decoding accepts it. The name parameter lets a receiver rebuild the expected value from the
// sender's id alone.
LearnerResult resultFor(const QString& textId, const QString& name) {
    LearnerResult result;
    result.textId = textId;
    result.name = name;
    result.accuracy = 0.5;
    result.sentChars = 2;
    result.correct = 1;
    result.missed = 1;
    result.characters[U'k'] = {1, 0, 0, 1, 0};
    result.copy = QStringLiteral("c");
    result.copiedAt = QDateTime::fromMSecsSinceEpoch(1800000000000, Qt::UTC);
    return result;
}

// Each test gets its own broker, and the test is skipped rather than failed when mosquitto cannot
// be found.
class ClassBrokerTest : public testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::mosquittoInstalled()) {
            GTEST_SKIP() << "mosquitto is not installed (" << kMosquittoProgram << ")";
        }
        broker = std::make_unique<testsupport::PrivateBroker>();
    }

    // Uses EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions
    // returning void. A failed wait is recorded, but the probe is still returned.
    std::unique_ptr<InstructorProbe> instructor() {
        auto probe = std::make_unique<InstructorProbe>(broker->instructor());
        EXPECT_TRUE(spinUntil([&] { return probe->connections > 0; }));
        return probe;
    }
    // On a timeout, the link's failure reason is streamed into the message to show why no
    // connection came.
    std::unique_ptr<LearnerProbe> learner(const char* id) {
        auto probe = std::make_unique<LearnerProbe>(QString::fromLatin1(id),
                                                    broker->learner(QString::fromLatin1(id)));
        EXPECT_TRUE(spinUntil([&] { return probe->connections > 0; }))
            << probe->failure.toStdString();
        return probe;
    }

    std::unique_ptr<testsupport::PrivateBroker> broker;
};

TEST_F(ClassBrokerTest, TextReachesEveryLearner_AndTheirResultsReachTheInstructor) {
    auto teacher = instructor();
    std::vector<std::unique_ptr<LearnerProbe>> learners;
    for (const char* id : {"anna", "bo", "cy"}) {
        learners.push_back(learner(id));
    }
    // Waits for three presence messages so that all three learners are on before the text goes
    // out.
    ASSERT_TRUE(spinUntil([&] { return teacher->presences.size() >= 3; }));

    // A zero return from sendText is taken as a failed send.
    ASSERT_NE(teacher->client.sendText(text("t1")), 0);
    ASSERT_TRUE(spinUntil([&] {
        return std::all_of(learners.begin(), learners.end(),
                           [](const auto& l) { return l->texts.size() == 1; });
    }));
    for (const auto& l : learners) {
        EXPECT_EQ(l->texts, std::vector<QString>{QStringLiteral("t1")});
        // Each learner names itself with its id in upper case, so each received result can be
        // checked against resultFor built from its sender.
        l->client.sendResult(resultFor(QStringLiteral("t1"), l->client.learnerId().toUpper()));
    }
    ASSERT_TRUE(spinUntil([&] { return teacher->results.size() == 3; }));
    std::vector<QString> from;
    for (const auto& [learnerId, result] : teacher->results) {
        EXPECT_EQ(result, resultFor(QStringLiteral("t1"), learnerId.toUpper()));
        from.push_back(learnerId);
    }
    // Results from different learners may arrive in any order, so only the sorted ids are
    // compared.
    std::sort(from.begin(), from.end());
    EXPECT_EQ(from, (std::vector<QString>{QStringLiteral("anna"), QStringLiteral("bo"),
                                          QStringLiteral("cy")}));

    // A learner who leaves shows offline.
    learners[1].reset();
    // Only the latest presence is read: bo's departure must end the sequence with an offline entry
    // for him.
    EXPECT_TRUE(spinUntil([&] {
        const auto& [id, presence] = teacher->presences.back();
        return id == QStringLiteral("bo") && !presence.online;
    }));
}

TEST_F(ClassBrokerTest, ALearnerWhoseLinkDiesWithoutAWordShowsOffline) {
    auto teacher = instructor();
    // The outer lambda fixes the expected online state by value, while the inner one reads teacher
    // by reference on every poll.
    const auto annaIs = [&](bool online) {
        return [&teacher, online] {
            return !teacher->presences.empty() &&
                   teacher->presences.back().first == QStringLiteral("anna") &&
                   teacher->presences.back().second.online == online;
        };
    };
    QProcess anna;
    anna.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The separate learner program takes port, class and learner id as arguments; its password
    // goes over stdin, ended by a newline.
    anna.start(
        QStringLiteral(CLASS_LEARNER_PROCESS),
        {QString::number(broker->plan().port), QStringLiteral("class1"), QStringLiteral("anna")});
    ASSERT_TRUE(anna.waitForStarted());
    anna.write((broker->learnerPassword(QStringLiteral("anna")) + QLatin1Char('\n')).toUtf8());
    // Allows 10 s, since the child process must start before it can connect.
    ASSERT_TRUE(spinUntil(annaIs(true), 10000));
    anna.kill();  // SIGKILL: her socket closes without a DISCONNECT
    ASSERT_TRUE(anna.waitForFinished());
    EXPECT_TRUE(spinUntil(annaIs(false)));
    EXPECT_EQ(teacher->presences.back().second.name, QStringLiteral("ANNA"));
}

TEST_F(ClassBrokerTest, LearnerAwayDuringTheSendGetsEveryTextInOrderWhenBack) {
    auto teacher = instructor();
    // Anna connects once and then closes, so the broker knows her before the texts are sent.
    learner("anna")->client.close();  // the broker now keeps her session
    ASSERT_NE(teacher->client.sendText(text("t1")), 0);
    ASSERT_NE(teacher->client.sendText(text("t2")), 0);
    // Both acknowledgements must arrive before anyone reconnects, so that both texts are at the
    // broker first.
    ASSERT_TRUE(spinUntil([&] { return teacher->acknowledged == 2; }));
    auto present = learner("bo");  // never seen before: the retained text only
    auto back = learner("anna");
    ASSERT_TRUE(spinUntil([&] { return back->texts.size() >= 2 && present->texts.size() >= 1; }));
    // The predicate is never true, so this simply waits 200 ms for any extra or repeated delivery
    // before the exact comparisons.
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(back->texts, (std::vector<QString>{QStringLiteral("t1"), QStringLiteral("t2")}));
    // Bo had no earlier session, so he receives only the latest text, t2.
    EXPECT_EQ(present->texts, std::vector<QString>{QStringLiteral("t2")});
}

TEST_F(ClassBrokerTest, BrokerRestartMidClassLosesNothing) {
    auto teacher = instructor();
    auto present = learner("anna");
    // Bo is made known to the broker and then goes away, so t1 has to wait for him across the
    // restart.
    learner("bo")->client.close();
    ASSERT_NE(teacher->client.sendText(text("t1")), 0);
    ASSERT_TRUE(spinUntil([&] { return present->texts.size() == 1; }));

    broker->restart();
    // Sent while the link is down: libmosquitto keeps it and sends it when the link is back.
    present->client.sendResult(resultFor(QStringLiteral("t1"), QStringLiteral("Anna")));
    // The wait is longer here because the instructor and Anna must both reconnect before the
    // result can travel.
    ASSERT_TRUE(spinUntil([&] { return teacher->results.size() == 1; }, 15000));
    EXPECT_EQ(teacher->results[0].first, QStringLiteral("anna"));
    auto back = learner("bo");
    ASSERT_TRUE(spinUntil([&] { return back->texts.size() == 1; }));
    EXPECT_EQ(back->texts[0], QStringLiteral("t1"));
    // connected fires once before the restart and again after it, so two or more shows the
    // instructor reconnected.
    EXPECT_GE(teacher->connections, 2);
}

TEST_F(ClassBrokerTest, WrongPasswordIsRefusedWithTheBrokersReason_AndNoBrokerWithinTheWait) {
    BrokerAccount wrong = broker->learner(QStringLiteral("anna"));
    // Anna's user name is paired with the instructor's password, so the broker must reject the
    // login.
    wrong.password = broker->instructorPassword();
    LearnerProbe refused(QStringLiteral("anna"), wrong);
    ASSERT_TRUE(spinUntil([&] { return !refused.failure.isEmpty(); }));
    EXPECT_TRUE(refused.failure.contains(QStringLiteral("refused the connection")))
        << refused.failure.toStdString();
    // Either of two broker wordings for the same refusal is accepted.
    EXPECT_TRUE(refused.failure.contains(QStringLiteral("not authorised")) ||
                refused.failure.contains(QStringLiteral("bad user name or password")))
        << refused.failure.toStdString();
    EXPECT_EQ(refused.connections, 0);

    BrokerAccount nowhere = broker->learner(QStringLiteral("bo"));
    // The broker is stopped before the probe opens, so nothing listens on the port.
    broker->stop();
    // Worked example: 800 ms is expected to appear in the reason as "0.8 s", and the 3000 ms bound
    // checks that this timeout, not a longer default, ends the wait.
    nowhere.connectTimeoutMs = 800;
    QElapsedTimer clock;
    clock.start();
    LearnerProbe unanswered(QStringLiteral("bo"), nowhere);
    ASSERT_TRUE(spinUntil([&] { return !unanswered.failure.isEmpty(); }));
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(
        unanswered.failure.contains(QStringLiteral("No connection to the broker at 127.0.0.1:")) &&
        unanswered.failure.contains(QStringLiteral("within 0.8 s")))
        << unanswered.failure.toStdString();
}

TEST_F(ClassBrokerTest, LearnerCanNeitherSendATextNorReadAnotherLearnersResult) {
    auto teacher = instructor();
    auto anna = learner("anna");
    ASSERT_NE(teacher->client.sendText(text("t1")), 0);
    ASSERT_TRUE(spinUntil([&] { return anna->texts.size() == 1; }));

    // Mallory logs in as himself with tools of his own.
    const ClassTopics topics{QStringLiteral("class1")};
    // A bare MqttLink logged in with a learner account of its own tries to read the class results
    // and Anna's own result topic.
    MqttLink mallory(QStringLiteral("mallory"));
    mallory.setSubscriptions({topics.results(), topics.result(QStringLiteral("anna"))});
    std::vector<QString> overheard;
    int published = 0;
    bool up = false;
    QObject::connect(&mallory, &MqttLink::messageArrived,
                     [&](const QString& topic, const QByteArray&) { overheard.push_back(topic); });
    QObject::connect(&mallory, &MqttLink::published, [&] { ++published; });
    QObject::connect(&mallory, &MqttLink::connected, [&] { up = true; });
    mallory.open(broker->learner(QStringLiteral("mallory")));
    ASSERT_TRUE(spinUntil([&] { return up; }));

    // Publishes a text and a forged result for Anna. The late learner below shows the text never
    // replaced t1.
    ASSERT_NE(mallory.publish(topics.text(), encodeText(text("evil")), true), 0);
    ASSERT_NE(mallory.publish(topics.result(QStringLiteral("anna")),
                              encodeResult(resultFor(QStringLiteral("t1"), QStringLiteral("Fake"))),
                              false),
              0);
    anna->client.sendResult(resultFor(QStringLiteral("t1"), QStringLiteral("Anna")));
    // A published count of 2 shows both messages left this link and were taken by the broker, yet
    // neither may reach a subscriber.
    ASSERT_TRUE(spinUntil([&] { return teacher->results.size() >= 1 && published == 2; }));
    // Another 300 ms of quiet gives any wrongly delivered message time to show up.
    spinUntil([] { return false; }, 300);

    EXPECT_EQ(anna->texts, std::vector<QString>{QStringLiteral("t1")});
    // Exactly one result, carrying Anna's own name, proves the forged one was dropped.
    ASSERT_EQ(teacher->results.size(), 1u);
    EXPECT_EQ(teacher->results[0].second.name, QStringLiteral("Anna"));
    // front() is only streamed when the expectation fails, and so only when the vector is
    // non-empty.
    EXPECT_TRUE(overheard.empty()) << overheard.front().toStdString();
    // A learner who comes later still finds the instructor's text, not Mallory's.
    auto late = learner("cy");
    ASSERT_TRUE(spinUntil([&] { return late->texts.size() == 1; }));
    EXPECT_EQ(late->texts[0], QStringLiteral("t1"));
}

TEST_F(ClassBrokerTest, OversizedOrMalformedMessagesAreRefusedWithTheReason) {
    auto teacher = instructor();
    auto anna = learner("anna");
    const ClassTopics topics{QStringLiteral("class1")};
    // One character more than kMaxTextCharacters.
    const QString tooLong(qsizetype(kMaxTextCharacters) + 1, QLatin1Char('e'));
    ASSERT_NE(
        teacher->client.link().publish(topics.text(), encodeText(text("big", tooLong)), false), 0);
    ASSERT_NE(
        teacher->client.link().publish(topics.text(), QByteArrayLiteral("{\"format\":"), false), 0);
    ASSERT_NE(teacher->client.sendText(text("t1")), 0);
    // The two refusals arrive in publish order, and the valid t1 sent after them still gets
    // through.
    ASSERT_TRUE(spinUntil([&] { return anna->texts.size() == 1 && anna->refusals.size() == 2; }));
    EXPECT_EQ(anna->texts[0], QStringLiteral("t1"));
    EXPECT_TRUE(anna->refusals[0].contains(QStringLiteral("longer than 1000000 characters")))
        << anna->refusals[0].toStdString();
    EXPECT_TRUE(anna->refusals[1].contains(QStringLiteral("not JSON")))
        << anna->refusals[1].toStdString();

    // Anna publishes a JSON array to her own result topic. The instructor's refusal names her as
    // the sender, and no result is recorded.
    ASSERT_NE(anna->client.link().publish(topics.result(QStringLiteral("anna")),
                                          QByteArrayLiteral("[]"), false),
              0);
    ASSERT_TRUE(spinUntil([&] { return teacher->refusals.size() == 1; }));
    EXPECT_TRUE(teacher->refusals[0].contains(QStringLiteral("from anna: not a JSON object")))
        << teacher->refusals[0].toStdString();
    EXPECT_TRUE(teacher->results.empty());
}

// Fails if the process cannot start, runs past 30 s, crashes or exits with a non-zero code.
bool succeeds(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

/// A certificate authority and a key of its own in folder, as name.crt and name.key.
bool makeAuthority(const QString& folder, const QString& name) {
    // Writes a self-signed P-256 certificate valid for one day. -nodes leaves the key unencrypted
    // so mosquitto can read it without a passphrase.
    return succeeds(QStringLiteral("openssl"),
                    {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                     "-nodes", "-keyout", folder + "/" + name + ".key", "-out",
                     folder + "/" + name + ".crt", "-subj", "/CN=" + name, "-days", "1"});
}

TEST_F(ClassBrokerTest, TlsLinkTrustsItsCaFile_AndRefusesABrokerSignedByAnother) {
    // Skips unless openssl is found at this fixed path; makeAuthority itself starts "openssl" by
    // name.
    if (!QFileInfo(QStringLiteral("/usr/bin/openssl")).isExecutable()) {
        GTEST_SKIP() << "openssl is not installed";
    }
    QTemporaryDir certificates;
    const QString dir = certificates.path();
    QFile names(dir + "/names.ext");
    ASSERT_TRUE(names.open(QIODevice::WriteOnly));
    names.write("subjectAltName=IP:127.0.0.1\n");
    names.close();
    ASSERT_TRUE(makeAuthority(dir, "class-ca"));
    // A second, unrelated authority, used later as the wrong one to trust.
    ASSERT_TRUE(makeAuthority(dir, "stranger-ca"));
    ASSERT_TRUE(succeeds(
        "openssl",
        {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         dir + "/server.key", "-out", dir + "/server.csr", "-subj", "/CN=127.0.0.1"}));
    // The server certificate is signed by class-ca only, with the IP name taken from names.ext.
    ASSERT_TRUE(succeeds(
        "openssl", {"x509", "-req", "-in", dir + "/server.csr", "-CA", dir + "/class-ca.crt",
                    "-CAkey", dir + "/class-ca.key", "-CAcreateserial", "-out", dir + "/server.crt",
                    "-days", "1", "-extfile", dir + "/names.ext"}));
    const std::uint16_t tlsPort = loopback::freePort();
    QFile config(broker->configPath());
    ASSERT_TRUE(config.open(QIODevice::Append));
    // Appends a TLS listener on a second free port; %2 is filled with the folder in both places.
    // The restart makes mosquitto read the changed config.
    config.write(
        QStringLiteral("listener %1 127.0.0.1\ncertfile %2/server.crt\nkeyfile %2/server.key\n")
            .arg(tlsPort)
            .arg(dir)
            .toUtf8());
    config.close();
    broker->restart();

    BrokerAccount secure = broker->learner(QStringLiteral("anna"));
    secure.port = tlsPort;
    secure.tls = BrokerAccount::Tls::CaFile;
    secure.caFile = dir + "/class-ca.crt";
    LearnerProbe trusted(QStringLiteral("anna"), secure);
    ASSERT_TRUE(spinUntil([&] { return trusted.connections > 0 || !trusted.failure.isEmpty(); }))
        << "no answer";
    // Trusting class-ca must give exactly one connection.
    EXPECT_EQ(trusted.connections, 1) << trusted.failure.toStdString();

    secure.username = QStringLiteral("bo");
    secure.password = broker->learnerPassword(QStringLiteral("bo"));
    // The same TLS port, now trusting only stranger-ca, so verifying the server's certificate must
    // fail.
    secure.caFile = dir + "/stranger-ca.crt";
    LearnerProbe misled(QStringLiteral("bo"), secure);
    ASSERT_TRUE(spinUntil([&] { return misled.connections > 0 || !misled.failure.isEmpty(); }));
    EXPECT_EQ(misled.connections, 0);
    EXPECT_TRUE(misled.failure.contains(QStringLiteral("The TLS connection to 127.0.0.1:")) &&
                misled.failure.contains(QStringLiteral("certificate verify failed")))
        << misled.failure.toStdString();
}

}  // namespace
}  // namespace net::classmode
