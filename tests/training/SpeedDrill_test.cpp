/*
 * Tests the speed drill: default settings per mode, and how the speed steps up after a right
 * answer and down after a wrong one within 5 to 99 wpm. It also covers how answers are compared
 * and scored, and how a SpeedDrill run tracks replays, finishing and its summary. The run tests go
 * item by item, so every score and speed in the summary can be recomputed from the steps.
 */
#include "training/SpeedDrill.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "training/KochCourse.h"

namespace training {
namespace {

// Callsigns and Words share a run length of 50 with steps of +2 and -3, while Characters runs 100
// items.
TEST(SpeedDrill, DefaultsByMode) {
    for (const DrillMode mode : {DrillMode::Callsigns, DrillMode::Words}) {
        const DrillSettings settings = defaultSettings(mode);
        EXPECT_EQ(settings.runLength, 50);
        EXPECT_EQ(settings.stepUpWpm, 2);
        EXPECT_EQ(settings.stepDownWpm, 3);
    }
    EXPECT_EQ(defaultSettings(DrillMode::Characters).runLength, 100);
    EXPECT_EQ(defaultSettings(DrillMode::Characters).mode, DrillMode::Characters);
}

// A right answer adds stepUpWpm and a wrong one subtracts stepDownWpm, then the result is clamped
// to 5..99: 98 + 2 gives 99 and 7 - 3 gives 5. The cases with 2147483647 still expect the clamped
// value, not a wrapped one.
TEST(SpeedDrill, SpeedStepsAndClamping) {
    struct Case {
        std::int32_t wpm;
        bool right;
        std::int32_t up, down;
        std::int32_t expected;
    };
    const Case cases[] = {
        {20, true, 2, 3, 22},          {20, false, 2, 3, 17},         {98, true, 2, 3, 99},
        {99, true, 2, 3, 99},          {7, false, 2, 3, 5},           {5, false, 2, 3, 5},
        {6, false, 2, 3, 5},           {97, true, 2, 3, 99},          {20, true, 0, 0, 20},
        {50, true, 2147483647, 3, 99}, {50, false, 2, 2147483647, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.wpm << (c.right ? " right +" : " wrong -") << (c.right ? c.up : c.down));
        DrillSettings settings;
        settings.stepUpWpm = c.up;
        settings.stepDownWpm = c.down;
        EXPECT_EQ(nextDrillWpm(c.wpm, c.right, settings), c.expected);
    }
    // The start speed is clamped to the same range: 0, 4 and -3 become 5, and 150 becomes 99.
    for (const auto& [start, expected] : {std::pair{0, 5}, {4, 5}, {150, 99}, {-3, 5}, {42, 42}}) {
        DrillSettings settings;
        settings.startWpm = start;
        EXPECT_EQ(SpeedDrill(settings).currentWpm(), expected) << start;
    }
}

// Both texts are trimmed of outer whitespace, including tabs and line breaks, and compared without
// ASCII case. A space inside, a missing or extra character, or a suffix like /P makes the answer
// wrong. "ä" and "Ä" differ, so case is folded only for ASCII. Two empty texts match.
TEST(SpeedDrill, AnswersCompareAsALearnerExpects) {
    struct Case {
        const char* sent;
        const char* typed;
        bool right;
    };
    const Case cases[] = {
        {"DL1ABC", "dl1abc", true},
        {"DL1ABC", "  DL1ABC \r\n", true},
        {" qth", "QTH\t", true},
        {"DL1ABC", "DL1AB", false},
        {"DL1ABC", "DL1ABCD", false},
        {"DL1ABC", "DL 1ABC", false},
        {"DL1ABC/P", "DL1ABC", false},
        {"73", "73", true},
        {"A", "", false},
        {"", "", true},
        {"?", "?", true},
        {"ä", "Ä", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.sent << "\" / \"" << c.typed << '"');
        EXPECT_EQ(answerMatches(c.sent, c.typed), c.right);
    }
}

// Points are the trimmed length times the speed, halved when replayed and zero when wrong. For
// example, " CQ " gives 2 × 30 = 60, and "K" at 25 replayed gives 25 / 2, rounded down to 12.
TEST(SpeedDrill, ScoringTable_LengthTimesSpeed_HalvedWhenReplayed) {
    struct Case {
        const char* sent;
        std::int32_t wpm;
        bool right, replayed;
        std::int64_t points;
    };
    const Case cases[] = {
        {"DL1ABC", 20, true, false, 120},   {"DL1ABC", 20, true, true, 60},
        {"DL1ABC", 20, false, false, 0},    {"DL1ABC", 20, false, true, 0},
        {"K", 25, true, true, 12},          {" CQ ", 30, true, false, 60},
        {"W1AW/QRP", 99, true, false, 792},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        EXPECT_EQ(itemPoints(c.sent, c.wpm, c.right, c.replayed), c.points);
    }
}

// The run starts at 20 wpm. DL1ABC is right at 20 for 6 × 20 = 120 and steps to 22. G4XYZ is
// replayed at 22 for 5 × 22 / 2 = 55 and steps to 24. JA1XX is wrong at 24 for 0 and drops to 21.
// VK2AB is right at 21 for 105 and steps to 23. So topWpm is 24 and finalWpm is 23.
TEST(SpeedDrill, RunStepsSpeed_OneReplayPerItem_AndSummarises) {
    DrillSettings settings = defaultSettings(DrillMode::Callsigns);
    settings.startWpm = 20;
    settings.runLength = 4;
    SpeedDrill drill(settings);
    EXPECT_TRUE(drill.canReplay());

    EXPECT_EQ(drill.answer("DL1ABC", "dl1abc").points, 120);  // at 20
    EXPECT_EQ(drill.currentWpm(), 22);
    // The replay is counted against the item answered next, and each item allows one.
    EXPECT_TRUE(drill.replay());
    EXPECT_FALSE(drill.replay()) << "one replay per item";
    const DrillItemResult& replayed = drill.answer("G4XYZ", "G4XYZ");  // at 22, replayed
    EXPECT_TRUE(replayed.replayed);
    EXPECT_EQ(replayed.points, 55);
    EXPECT_TRUE(drill.canReplay()) << "the next item has its own replay";
    EXPECT_EQ(drill.answer("JA1XX", "JA1X").points, 0);  // at 24, wrong
    EXPECT_EQ(drill.currentWpm(), 21);
    EXPECT_FALSE(drill.answer("VK2AB", "VK2AB").replayed);  // at 21
    EXPECT_TRUE(drill.finished());
    EXPECT_FALSE(drill.canReplay());
    EXPECT_FALSE(drill.replay());
    // Once the run length is reached, further answers throw instead of extending the run.
    EXPECT_THROW(drill.answer("W1AW", "W1AW"), std::logic_error);

    const DrillSummary summary = drill.summary();
    EXPECT_EQ(summary.score, 120 + 55 + 0 + 5 * 21);
    EXPECT_EQ(summary.topWpm, 24);
    EXPECT_EQ(summary.finalWpm, 23);
    EXPECT_EQ(summary.answered, 4);
    EXPECT_EQ(summary.right, 3);
    EXPECT_DOUBLE_EQ(summary.accuracy, 0.75);
    ASSERT_EQ(summary.missed.size(), 1u);
    EXPECT_EQ(summary.missed[0].sent, "JA1XX");
    EXPECT_EQ(summary.missed[0].typed, "JA1X");
    EXPECT_EQ(summary.missed[0].wpm, 24);
    EXPECT_TRUE(summary.meanReactionMs.empty()) << "reaction times are for characters only";
}

// Before any answer, the summary shows zero score and accuracy, with both speeds at the start
// speed.
TEST(SpeedDrill, EndEarly_KeepsWhatWasAnswered) {
    DrillSettings settings = defaultSettings(DrillMode::Words);
    settings.startWpm = 30;
    SpeedDrill drill(settings);
    DrillSummary summary = drill.summary();
    EXPECT_EQ(summary.score, 0);
    EXPECT_EQ(summary.accuracy, 0.0);
    EXPECT_EQ(summary.topWpm, 30);
    EXPECT_EQ(summary.finalWpm, 30);

    // A wrong answer at 30 steps down by 3, to 27.
    drill.answer("QTH", "QRA");
    EXPECT_TRUE(drill.replay());
    drill.endEarly();
    EXPECT_TRUE(drill.finished());
    EXPECT_FALSE(drill.canReplay());
    EXPECT_THROW(drill.answer("CQ", "CQ"), std::logic_error);
    summary = drill.summary();
    EXPECT_EQ(summary.answered, 1);
    EXPECT_EQ(summary.accuracy, 0.0);
    EXPECT_EQ(summary.topWpm, 30) << "the speed fell, the top stays the start";
    EXPECT_EQ(summary.finalWpm, 27);
}

// Reaction times are averaged per sent character in capitals, so "k" and "K" are pooled: (400 +
// 600) / 2 = 500. Wrong answers count, answers without a time are left out, and the typed text
// plays no part in the key.
TEST(SpeedDrill, CharactersMode_MeanReactionPerCharacter) {
    SpeedDrill drill(defaultSettings(DrillMode::Characters));
    drill.answer("k", "K", 400);
    drill.answer("m", "k", 900);  // wrong answers still took their time
    drill.answer("K", "k", 600);
    drill.answer("m", "m");  // no time measured: left out of the mean
    drill.answer("r", "r", 1000);
    const DrillSummary summary = drill.summary();
    EXPECT_EQ(summary.meanReactionMs,
              (std::map<char, double>{{'K', 500.0}, {'M', 900.0}, {'R', 1000.0}}));
}

// Without a lesson the whole Koch order is drilled. A lesson number is clamped to 1..kLastLesson,
// so 0 gives lesson 1 and 1000 gives the full order.
TEST(SpeedDrill, CharacterSet_LessonOrWholeCourse) {
    EXPECT_EQ(drillCharacterSet(std::nullopt), kKochOrder);
    EXPECT_EQ(drillCharacterSet(1), "km");
    EXPECT_EQ(drillCharacterSet(5), lessonCharacters(5));
    EXPECT_EQ(drillCharacterSet(0), "km") << "clamped";
    EXPECT_EQ(drillCharacterSet(1000), kKochOrder) << "clamped";
}

}  // namespace
}  // namespace training
