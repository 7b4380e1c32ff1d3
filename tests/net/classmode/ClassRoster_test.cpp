/*
 * Tests for ClassRoster, which keeps one row per learner id in the order each was first seen.
 * applyPresence and applyResult both return that learner's row index. Each learner's result for a
 * text replaces any earlier one for the same text, while results for other texts are kept
 * alongside it. The per-character tallies of the kept results are summed, either for one text or
 * across all texts.
 */
#include <gtest/gtest.h>

#include "ResultFixture.h"
#include "net/classmode/ClassRoster.h"

namespace net::classmode {
namespace {

using test::sampleResult;

TEST(ClassRoster, KeepsARowPerLearner_AndAddsUpTheClassCountsOfOneText) {
    ClassRoster roster;
    // A new learner gets row 0, the next one row 1, and anna keeps row 0 when she reports again.
    EXPECT_EQ(roster.applyPresence(QStringLiteral("anna"), {QStringLiteral("Anna"), true}), 0u);
    LearnerResult other = sampleResult();
    other.name = QStringLiteral("Bo");
    EXPECT_EQ(roster.applyResult(QStringLiteral("bo"), other), 1u);
    EXPECT_EQ(roster.applyResult(QStringLiteral("anna"), sampleResult()), 0u);
    LearnerResult older = sampleResult();
    older.textId = QStringLiteral("t0");
    roster.applyResult(QStringLiteral("cy"), older);
    // Going offline with an empty name keeps the name the row already holds.
    EXPECT_EQ(roster.applyPresence(QStringLiteral("anna"), {QString(), false}), 0u);

    ASSERT_EQ(roster.rows().size(), 3u);
    EXPECT_EQ(roster.rows()[0].name, QStringLiteral("Anna Öberg"));
    EXPECT_FALSE(roster.rows()[0].online);
    EXPECT_EQ(roster.resultsFor(QStringLiteral("t1")), 2u);
    const auto tally = roster.classTally(QStringLiteral("t1"));
    // Worked example: the tallies of anna and bo both come from sampleResult, so each value here
    // is twice sampleResult's own; cy's result is for t0 and is left out.
    EXPECT_EQ(tally.at(U'e'), (CharacterTally{4, 4, 0, 0, 2}));
    EXPECT_EQ(tally.at(U'q'), (CharacterTally{2, 0, 2, 0, 0}));
}

TEST(ClassRoster, WeakCharactersAddUpEveryText_ALearnersLaterCopyOfATextReplacingHisFirst) {
    ClassRoster roster;
    LearnerResult first = sampleResult();
    roster.applyResult(QStringLiteral("anna"), first);
    LearnerResult corrected = sampleResult();
    corrected.characters[U'q'] = {1, 1, 0, 0, 0};
    // The corrected copy for t1 takes the place of the first one.
    roster.applyResult(QStringLiteral("anna"), corrected);
    LearnerResult older = sampleResult();
    older.textId = QStringLiteral("t0");
    older.characters = {{U'q', {3, 1, 1, 1, 0}}};
    // The t0 result replaces the whole character map with only q.
    roster.applyResult(QStringLiteral("anna"), older);
    roster.applyResult(QStringLiteral("bo"), first);

    ASSERT_EQ(roster.allResults().size(), 3u);
    EXPECT_EQ(roster.allResults()[0].result, corrected);
    EXPECT_EQ(roster.allResults()[1].result.textId, QStringLiteral("t0"));
    EXPECT_EQ(roster.allResults()[2].learnerId, QStringLiteral("bo"));
    const auto tally = roster.allTally();
    // Worked example for q: corrected {1,1,0,0,0} + t0 {3,1,1,1,0} + bo's first {1,0,1,0,0} =
    // {5,2,2,1,0}.
    EXPECT_EQ(tally.at(U'q'), (CharacterTally{5, 2, 2, 1, 0}));
    EXPECT_EQ(tally.at(U'e'), (CharacterTally{4, 4, 0, 0, 2})) << "t0 had no e";
    EXPECT_EQ(roster.resultsFor(QStringLiteral("t1")), 1u) << "Anna's latest is t0";
}

}  // namespace
}  // namespace net::classmode
