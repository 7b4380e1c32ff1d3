/*
 * Tests the roster store. encodeRoster and decodeRoster must round-trip a class: its rows in
 * order, all results in order, and which result is each learner's latest. decodeRoster must refuse
 * a damaged or inconsistent encoding and give a reason. loadRoster and saveRoster handle the file
 * itself: a missing file gives an empty roster and no problem, a saved file is unreadable to group
 * and others, and a file that cannot be read is moved aside instead of being deleted.
 */
#include "net/classmode/RosterStore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "ResultFixture.h"

namespace net::classmode {
namespace {

using test::sampleResult;

/// A class in which Anna's latest result is not her last in the list, and Bo has none.
ClassRoster sampleRoster() {
    // Anna and Bo come by presence, so they take rows 0 and 1.
    ClassRoster roster;
    roster.applyPresence(QStringLiteral("anna"), {QStringLiteral("Anna"), true});
    roster.applyPresence(QStringLiteral("bo"), {QStringLiteral("Bo"), false});
    LearnerResult first = sampleResult();
    LearnerResult second = sampleResult();
    second.textId = QStringLiteral("t2");
    roster.applyResult(QStringLiteral("anna"), first);
    roster.applyResult(QStringLiteral("anna"), second);
    // Cy sends a result without any presence and still gets a row, the third, as the index checks
    // further down show.
    roster.applyResult(QStringLiteral("cy"), first);
    first.copy = QStringLiteral("again");
    roster.applyResult(QStringLiteral("anna"), first);  // her t1 again, now the latest
    return roster;
}

// Compares field by field and in order, so a reader that reorders rows or results, or chooses
// another latest result, fails; the tally over all results must match as well.
void expectSame(const ClassRoster& read, const ClassRoster& written) {
    ASSERT_EQ(read.rows().size(), written.rows().size());
    for (std::size_t i = 0; i < written.rows().size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.rows()[i].learnerId, written.rows()[i].learnerId);
        EXPECT_EQ(read.rows()[i].name, written.rows()[i].name);
        EXPECT_EQ(read.rows()[i].online, written.rows()[i].online);
        EXPECT_EQ(read.rows()[i].result, written.rows()[i].result);
    }
    ASSERT_EQ(read.allResults().size(), written.allResults().size());
    for (std::size_t i = 0; i < written.allResults().size(); ++i) {
        EXPECT_EQ(read.allResults()[i].learnerId, written.allResults()[i].learnerId);
        EXPECT_EQ(read.allResults()[i].result, written.allResults()[i].result);
    }
    EXPECT_EQ(read.allTally(), written.allTally());
}

TEST(RosterStore, ReadsBackEveryLearnerAndResult_AndTheRosterGoesOnFromThere) {
    const ClassRoster written = sampleRoster();
    // Checks the sample itself: the result in Anna's row is the t1 sent again with copy "again",
    // and not the t2 sent before it.
    ASSERT_EQ(written.rows()[0].result->copy, QStringLiteral("again"));
    // Round trip through the encoded bytes; a failed decode carries its reason in refusal.
    Decoded<ClassRoster> read = decodeRoster(encodeRoster(written));
    ASSERT_TRUE(read) << read.refusal.toStdString();
    expectSame(*read.message, written);

    // The learners keep their rows: a later message finds its row, a new learner gets one.
    EXPECT_EQ(read.message->applyPresence(QStringLiteral("cy"), {QStringLiteral("Cy"), true}), 2u);
    EXPECT_EQ(read.message->applyPresence(QStringLiteral("dan"), {QStringLiteral("Dan"), true}),
              3u);
}

TEST(RosterStore, RefusesAFileThatIsNotAWholeRoster) {
    const QByteArray good = encodeRoster(sampleRoster());
    // Each case edits one spot of a valid encoding; the check fails a case whose text is not
    // found, since that case would otherwise test the good file.
    const auto replaced = [&](const char* from, const char* to) {
        QByteArray changed = good;
        EXPECT_TRUE(changed.contains(from)) << from;
        return changed.replace(from, to);
    };
    // Each reason is a piece of the refusal to look for, not all of it. Turning Cy's result into
    // Dan's leaves Cy's latest result missing, while turning it into Anna's gives her two t1
    // results; changing sentChars makes Anna's result one the decoder refuses, reported under her
    // id.
    const struct {
        QByteArray data;
        const char* reason;
    } cases[] = {
        {"", "not a JSON object"},
        {"[]", "not a JSON object"},
        {good.left(good.size() / 2), "not a JSON object"},
        {replaced("\"dravelkine-roster\"", "\"dravelkine-class\""), "not a roster of version 1"},
        {replaced("\"version\": 1", "\"version\": 2"), "not a roster of version 1"},
        {replaced("\"id\": \"bo\"", "\"id\": \"b/o\""), "without a valid id"},
        {replaced("\"id\": \"bo\"", "\"id\": \"anna\""), "without a valid id"},
        {replaced("\"latest\": \"t1\"", "\"latest\": \"t9\""), "latest result of anna is missing"},
        {replaced("\"learner\": \"cy\"", "\"learner\": \"dan\""), "latest result of cy is missing"},
        {replaced("\"learner\": \"cy\"", "\"learner\": \"anna\""), "two results of anna for one"},
        {replaced("\"sentChars\": 4", "\"sentChars\": 5"), "a result of anna:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const Decoded<ClassRoster> read = decodeRoster(c.data);
        EXPECT_FALSE(read);
        EXPECT_TRUE(read.refusal.contains(QString::fromUtf8(c.reason)))
            << read.refusal.toStdString();
    }
}

TEST(RosterStore, KeepsTheFilePrivate_AndMovesAnUnreadableOneAsideInsteadOfLosingIt) {
    QTemporaryDir dir;
    const QString path = rosterPath(dir.path(), QStringLiteral("c1"));
    // The file sits in a classes subdirectory and is named after the class.
    EXPECT_EQ(path, dir.filePath(QStringLiteral("classes/c1.roster.json")));
    QString problem;
    // No file yet gives an empty roster.
    EXPECT_TRUE(loadRoster(path, &problem).rows().empty());
    EXPECT_TRUE(problem.isEmpty()) << "no file yet is no problem";

    ASSERT_TRUE(saveRoster(sampleRoster(), path, &problem)) << problem.toStdString();
    // Neither group nor others may read the saved roster.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    expectSame(loadRoster(path, &problem), sampleRoster());
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A cut-off JSON object, which the decoder refuses.
    file.write("{\"format\":");
    file.close();
    // A refused file loads as an empty roster, and the problem names the refusal.
    EXPECT_TRUE(loadRoster(path, &problem).rows().empty());
    EXPECT_TRUE(problem.contains(QStringLiteral("could not be read (not a JSON object)")))
        << problem.toStdString();
    // The unreadable file is renamed rather than deleted: the path is left free for the next save,
    // and its bytes are kept unchanged under .unreadable.
    EXPECT_FALSE(QFileInfo::exists(path));
    QFile aside(path + QStringLiteral(".unreadable"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), "{\"format\":");
}

}  // namespace
}  // namespace net::classmode
