// The instructor's roster across a restart of his program, against a real mosquitto of the
// test's own on 127.0.0.1.

#include "net/classmode/KeptRoster.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "net/classmode/RosterStore.h"
#include "support/PrivateBroker.h"

namespace net::classmode {
namespace {

using testsupport::spinUntil;

/// The instructor's program: his client and the roster it keeps at path.
struct Instructor {
    // client is declared before kept, so it is built first and can be handed to kept; open() runs
    // in the body, after kept exists, so kept is already attached to the client when the
    // connection starts.
    Instructor(const BrokerAccount& account, const QString& path)
        : client(QStringLiteral("class1")), kept(client, path) {
        client.open(account);
    }
    InstructorClient client;
    KeptRoster kept;
};

// A learner of class1 whose name is his id in capitals, so stateOf reports "ANNA" for anna; he
// connects as soon as he is built.
struct Learner {
    Learner(const QString& id, const BrokerAccount& account)
        : client(QStringLiteral("class1"), id, id.toUpper()) {
        client.open(account);
    }
    LearnerClient client;
};

// A small result of text t1 under the learner's name in capitals, with every count at 1 and the
// copy a single k, so stateOf shows t1 for whoever sent it.
LearnerResult resultOf(const QString& learnerId) {
    LearnerResult result;
    result.textId = QStringLiteral("t1");
    result.name = learnerId.toUpper();
    result.accuracy = 1;
    result.sentChars = 1;
    result.correct = 1;
    result.characters[U'k'] = {1, 1, 0, 0, 0};
    result.copy = QStringLiteral("k");
    result.copiedAt = QDateTime::fromMSecsSinceEpoch(1800000000000, Qt::UTC);
    return result;
}

/// learnerId: online state, and whether his result of t1 is there; "?" when he has no row.
QString stateOf(const ClassRoster& roster, const char* learnerId) {
    // Looks the learner up by id, so the answer does not depend on row order; e.g. anna online
    // with her t1 result gives "ANNA online t1", and without a result "ANNA online -".
    for (const RosterRow& row : roster.rows()) {
        if (row.learnerId == QLatin1String(learnerId)) {
            return QStringLiteral("%1 %2 %3")
                .arg(row.name, row.online ? QStringLiteral("online") : QStringLiteral("offline"),
                     row.result ? row.result->textId : QStringLiteral("-"));
        }
    }
    return QStringLiteral("?");
}

TEST(KeptRoster, AnInstructorWhoRestartsMidClassSeesEveryLearnerAndEveryResult) {
    // Skips instead of failing where no broker program can be started.
    if (!testsupport::mosquittoInstalled()) {
        GTEST_SKIP() << "mosquitto is not installed (" << kMosquittoProgram << ")";
    }
    testsupport::PrivateBroker broker;
    // The roster file lives in a temporary directory, so each run starts with no store.
    QTemporaryDir dir;
    const QString path = rosterPath(dir.path(), QStringLiteral("class1"));
    // The learners live outside the block below, so they stay connected while the first instructor
    // program is destroyed.
    std::vector<std::unique_ptr<Learner>> learners;
    std::vector<QString> order;  ///< of the rows before the restart
    {
        Instructor before(broker.instructor(), path);
        ASSERT_TRUE(spinUntil([&] { return before.client.link().isConnected(); }));
        for (const char* id : {"anna", "bo", "cy"}) {
            const QString learnerId = QString::fromLatin1(id);
            learners.push_back(std::make_unique<Learner>(learnerId, broker.learner(learnerId)));
        }
        // All three presences must have made rows before any result is sent.
        ASSERT_TRUE(spinUntil([&] { return before.kept.roster().rows().size() == 3; }));
        learners[0]->client.sendResult(resultOf(QStringLiteral("anna")));
        learners[1]->client.sendResult(resultOf(QStringLiteral("bo")));
        // Anna's and Bo's results must have arrived before the program closes, so they are in his
        // store; Cy's result comes only while he is away.
        ASSERT_TRUE(spinUntil([&] { return before.kept.roster().allResults().size() == 2; }));
        for (const RosterRow& row : before.kept.roster().rows()) {
            order.push_back(row.learnerId);
        }
    }  // he closes the program

    // While he is away Bo leaves and Cy sends his result.
    learners[1]->client.close();
    // A nonzero return is taken as the result having been sent; the restarted instructor must
    // still receive it.
    ASSERT_NE(learners[2]->client.sendResult(resultOf(QStringLiteral("cy"))), 0);
    // A condition that never holds makes this a fixed 300 ms wait, for the broker to handle Bo's
    // close and Cy's result before the instructor returns.
    spinUntil([] { return false; }, 300);

    Instructor after(broker.instructor(), path);
    // An empty problem means the store written by the first program was read without refusal.
    EXPECT_TRUE(after.kept.problem().isEmpty()) << after.kept.problem().toStdString();
    // Checked before any wait, so this state comes from the stored file and not from the broker.
    EXPECT_EQ(stateOf(after.kept.roster(), "anna"), "ANNA online t1") << "at once, from his store";
    ASSERT_TRUE(spinUntil([&] {
        return stateOf(after.kept.roster(), "bo") == "BO offline t1" &&
               stateOf(after.kept.roster(), "cy") == "CY online t1";
    })) << stateOf(after.kept.roster(), "bo").toStdString()
        << " / " << stateOf(after.kept.roster(), "cy").toStdString();
    EXPECT_EQ(stateOf(after.kept.roster(), "anna"), "ANNA online t1");
    // Three results: Anna's and Bo's from the store and Cy's from the broker, none counted twice.
    EXPECT_EQ(after.kept.roster().allResults().size(), 3u);
    std::vector<QString> orderAfter;
    for (const RosterRow& row : after.kept.roster().rows()) {
        orderAfter.push_back(row.learnerId);
    }
    EXPECT_EQ(orderAfter, order) << "rows keep their places";

    // On another computer, without his store, the broker still has him see who is there.
    after.client.close();
    QTemporaryDir elsewhere;
    // A fresh directory has no store, so only what the broker delivers fills this roster.
    Instructor away(broker.instructor(), rosterPath(elsewhere.path(), QStringLiteral("class1")));
    ASSERT_TRUE(spinUntil([&] { return away.kept.roster().rows().size() == 3; }));
    // Presence comes back but no result does, so every row shows "-".
    EXPECT_EQ(stateOf(away.kept.roster(), "anna"), "ANNA online -");
    EXPECT_EQ(stateOf(away.kept.roster(), "bo"), "BO offline -");
    EXPECT_EQ(stateOf(away.kept.roster(), "cy"), "CY online -");
}

}  // namespace
}  // namespace net::classmode
