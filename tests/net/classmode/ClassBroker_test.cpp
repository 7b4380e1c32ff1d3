// The class's accounts: the password file, and what a real mosquitto of the test's own makes of
// it on 127.0.0.1.

#include "net/classmode/ClassBroker.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "net/classmode/ClassClient.h"
#include "support/PrivateBroker.h"

namespace net::classmode {
namespace {

using testsupport::spinUntil;

/// A learner's link as the broker treats it.
struct AccountProbe {
    // Opens a learner's link on class "class1" at once. It counts connections and drops, and keeps
    // the last failure reason.
    AccountProbe(const QString& id, const BrokerAccount& account)
        : client(QStringLiteral("class1"), id, id.toUpper()) {
        QObject::connect(&client.link(), &MqttLink::connected, [this] { ++connections; });
        QObject::connect(&client.link(), &MqttLink::lost, [this] { ++drops; });
        QObject::connect(&client.link(), &MqttLink::failed,
                         [this](const QString& reason) { failure = reason; });
        client.open(account);
    }
    // True only when a connection came; a failure, or a spinUntil timeout, gives false.
    bool up() {
        return spinUntil([this] { return connections > 0 || !failure.isEmpty(); }) &&
               connections > 0;
    }
    LearnerClient client;
    int connections = 0;
    int drops = 0;
    QString failure;
};

// A broker refusal is recognised by the failure text: the refusal wording plus one of two reason
// texts.
bool refusedByTheBroker(const QString& failure) {
    return failure.contains(QStringLiteral("refused the connection")) &&
           (failure.contains(QStringLiteral("not authorised")) ||
            failure.contains(QStringLiteral("bad user name or password")));
}

// Text id and copy time are fixed, so results differ only by name.
LearnerResult resultNamed(const QString& name) {
    LearnerResult result;
    result.textId = QStringLiteral("t1");
    result.name = name;
    result.copiedAt = QDateTime::fromMSecsSinceEpoch(1800000000000, Qt::UTC);
    return result;
}

// After save there is one "passwords" file: the instructor's line first, then learners in name
// order. Each line holds a hash, no plain password appears, group and others cannot read the file,
// and nothing else lies in the folder.
TEST(BrokerAccounts, KeepsOnlyHashes_PrivateToTheUser_AndRefusesNamesThatCannotBeAUser) {
    if (!testsupport::mosquittoInstalled()) {
        GTEST_SKIP() << "mosquitto is not installed (" << kPasswdProgram << ")";
    }
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("c"));
    {
        BrokerAccounts accounts(folder);
        accounts.setPassword(QStringLiteral("zoe"), QStringLiteral("zoes-secret"));
        accounts.setPassword(QLatin1String(kInstructorUser), QStringLiteral("teachers-secret"));
        accounts.setPassword(QStringLiteral("anna"), QStringLiteral("annas-secret"));
        accounts.save();
    }
    QFile file(folder + QStringLiteral("/passwords"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    const QList<QByteArray> lines = stored.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3) << stored.constData();
    EXPECT_TRUE(lines[0].startsWith("instructor:$7$")) << stored.constData();
    EXPECT_TRUE(lines[1].startsWith("anna:$7$")) << stored.constData();
    EXPECT_TRUE(lines[2].startsWith("zoe:$7$")) << stored.constData();
    EXPECT_FALSE(stored.contains("secret")) << stored.constData();
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("passwords")})
        << "no plain passwords left beside it";

    // Read again, one removed and one given a new password: the others keep their hashes.
    BrokerAccounts again(folder);
    EXPECT_EQ(again.learners(), (QStringList{QStringLiteral("anna"), QStringLiteral("zoe")}));
    EXPECT_TRUE(again.remove(QStringLiteral("zoe")));
    EXPECT_FALSE(again.remove(QStringLiteral("zoe")));
    again.setPassword(QStringLiteral("anna"), QStringLiteral("annas-new-secret"));
    again.save();
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> after = file.readAll().trimmed().split('\n');
    ASSERT_EQ(after.size(), 2);
    // The instructor's line is byte for byte unchanged, while the renewed learner gets a new hash.
    EXPECT_EQ(after[0], lines[0]);
    EXPECT_TRUE(after[1].startsWith("anna:$7$"));
    EXPECT_NE(after[1], lines[1]);

    // An empty name, a path separator, the ":" separator, blanks, a newline, "%u", and the MQTT
    // wildcards "+" and "#" are all refused as learner names, and setPassword throws for them.
    for (const char* name : {"", "a/b", "a:b", "a b", "anna\nmallory", "%u", "+", "#"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(isValidLearnerName(QString::fromUtf8(name)));
        EXPECT_THROW(again.setPassword(QString::fromUtf8(name), QStringLiteral("pw")), BrokerError);
    }
    // The instructor's user name can never be a learner.
    EXPECT_FALSE(isValidLearnerName(QLatin1String(kInstructorUser)));
    // A password containing a newline is refused as well.
    EXPECT_THROW(again.setPassword(QStringLiteral("bo"), QStringLiteral("one\ntwo")), BrokerError);
}

// Skips without mosquitto. Otherwise it starts a private broker and connects an instructor to
// "class1" before each test, recording each result as (learner id, name) and each presence change.
class BrokerAccountsTest : public testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::mosquittoInstalled()) {
            GTEST_SKIP() << "mosquitto is not installed (" << kMosquittoProgram << ")";
        }
        broker = std::make_unique<testsupport::PrivateBroker>();
        QObject::connect(&teacher, &InstructorClient::resultReceived,
                         [this](const QString& learnerId, const LearnerResult& result) {
                             results.emplace_back(learnerId, result.name);
                         });
        QObject::connect(&teacher, &InstructorClient::presenceChanged,
                         [this](const QString& learnerId, const Presence& presence) {
                             presences.emplace_back(learnerId, presence);
                         });
        teacher.open(broker->instructor());
        ASSERT_TRUE(spinUntil([&] { return teacher.link().isConnected(); }));
    }

    std::unique_ptr<testsupport::PrivateBroker> broker;
    InstructorClient teacher{QStringLiteral("class1")};
    std::vector<std::pair<QString, QString>> results;  ///< learner id, name in the result
    std::vector<std::pair<QString, Presence>> presences;
};

// A second learner connects with his own password but the first learner's client id, and publishes
// a forged result and presence on her topics, plus a result of his own.
TEST_F(BrokerAccountsTest, ALearnerCanNeitherPublishAsAnotherNorTakeHisSession) {
    AccountProbe anna(QStringLiteral("anna"), broker->learner(QStringLiteral("anna")));
    ASSERT_TRUE(anna.up()) << anna.failure.toStdString();

    // Mallory logs in with his own password and Anna's client id, and writes under her name.
    const ClassTopics topics{QStringLiteral("class1")};
    MqttLink mallory(QStringLiteral("anna"));
    bool up = false;
    int acknowledged = 0;
    QObject::connect(&mallory, &MqttLink::connected, [&] { up = true; });
    QObject::connect(&mallory, &MqttLink::published, [&] { ++acknowledged; });
    mallory.open(broker->learner(QStringLiteral("mallory")));
    ASSERT_TRUE(spinUntil([&] { return up; }));
    ASSERT_NE(mallory.publish(topics.result(QStringLiteral("anna")),
                              encodeResult(resultNamed(QStringLiteral("forged"))), false),
              0);
    ASSERT_NE(mallory.publish(topics.presence(QStringLiteral("anna")),
                              encodePresence({QStringLiteral("ANNA"), false}), true),
              0);
    ASSERT_NE(mallory.publish(topics.result(QStringLiteral("mallory")),
                              encodeResult(resultNamed(QStringLiteral("Mallory"))), false),
              0);
    // All three publishes are acknowledged, yet only one result gets through: an acknowledgement
    // does not mean the message was delivered.
    ASSERT_TRUE(spinUntil([&] { return acknowledged == 3 && !results.empty(); }));
    // Spins 300 ms more, so late forged messages would still be seen.
    spinUntil([] { return false; }, 300);

    // Only his own result arrived.
    EXPECT_EQ(results, (std::vector<std::pair<QString, QString>>{
                           {QStringLiteral("mallory"), QStringLiteral("Mallory")}}));
    for (const auto& [learnerId, presence] : presences) {
        EXPECT_TRUE(learnerId != QStringLiteral("anna") || presence.online)
            << "Anna shown offline by another";
    }
    // Sharing her client id did not end her session, and her own result still gets through.
    EXPECT_EQ(anna.drops, 0) << "Anna's session was taken";
    EXPECT_TRUE(anna.client.link().isConnected());
    ASSERT_NE(anna.client.sendResult(resultNamed(QStringLiteral("Anna"))), 0);
    ASSERT_TRUE(spinUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results[1], std::make_pair(QStringLiteral("anna"), QStringLiteral("Anna")));
}

// After one learner is removed, the other is given a new password and the file is saved,
// reloadBroker returns the pid of the broker running on that directory.
TEST_F(BrokerAccountsTest, ARemovedLearnerIsRefused_AndANewPasswordReplacesTheOldOne) {
    AccountProbe anna(QStringLiteral("anna"), broker->learner(QStringLiteral("anna")));
    AccountProbe bo(QStringLiteral("bo"), broker->learner(QStringLiteral("bo")));
    ASSERT_TRUE(anna.up() && bo.up()) << anna.failure.toStdString() << bo.failure.toStdString();

    BrokerAccounts accounts(broker->plan().directory);
    ASSERT_TRUE(accounts.remove(QStringLiteral("bo")));
    accounts.setPassword(QStringLiteral("anna"), QStringLiteral("annas-new-password"));
    accounts.save();
    EXPECT_EQ(reloadBroker(broker->plan().directory), broker->pid());

    // Bo's connection ends and he cannot come back.
    ASSERT_TRUE(spinUntil([&] { return !bo.failure.isEmpty(); })) << "still connected";
    EXPECT_TRUE(refusedByTheBroker(bo.failure)) << bo.failure.toStdString();
    // Mosquitto sends no will for him; the instructor says he is gone, for good.
    ASSERT_NE(teacher.markOffline(QStringLiteral("bo")), 0);
    EXPECT_TRUE(spinUntil([&] {
        return !presences.empty() && presences.back().first == QStringLiteral("bo") &&
               !presences.back().second.online;
    }));

    // Whoever holds Anna's old password is refused; Anna with her new one gets in, and a
    // session still open on the old one ends.
    AccountProbe old(QStringLiteral("anna"), broker->learner(QStringLiteral("anna")));
    // The old password is refused, the new one connects, and the session opened earlier on the old
    // password ends with a refusal.
    EXPECT_FALSE(old.up());
    EXPECT_TRUE(refusedByTheBroker(old.failure)) << old.failure.toStdString();
    BrokerAccount renewed = broker->learner(QStringLiteral("anna"));
    renewed.password = QStringLiteral("annas-new-password");
    AccountProbe back(QStringLiteral("anna"), renewed);
    ASSERT_TRUE(back.up()) << back.failure.toStdString();
    ASSERT_TRUE(spinUntil([&] { return !anna.failure.isEmpty(); }));
    EXPECT_TRUE(refusedByTheBroker(anna.failure)) << anna.failure.toStdString();
    EXPECT_TRUE(back.client.link().isConnected());

    // A broker that was restarted reads the same accounts.
    broker->restart();
    AccountProbe afterRestart(QStringLiteral("bo"), broker->learner(QStringLiteral("bo")));
    EXPECT_FALSE(afterRestart.up());
    EXPECT_TRUE(spinUntil([&] { return back.connections == 2; })) << "Anna came back";
}

// reloadBroker returns -1 when no pid file exists, and also when the pid file names a process that
// is not a broker on that directory, here the test's own process.
TEST(ReloadBroker, TellsOnlyTheMosquittoRunningOnItsDirectory) {
    QTemporaryDir dir;
    EXPECT_EQ(reloadBroker(dir.path()), -1) << "none started there";
    // A pid file left by a broker long gone, naming a process that is not it.
    QFile stale(dir.filePath(QStringLiteral("mosquitto.pid")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray::number(::getpid()) + '\n');
    stale.close();
    EXPECT_EQ(reloadBroker(dir.path()), -1);
}

}  // namespace
}  // namespace net::classmode
