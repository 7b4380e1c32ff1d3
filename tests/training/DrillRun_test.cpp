/*
 * Tests DrillRun, which draws items from a DrillItemSource and keys one at a time. It takes the
 * typed answer and raises or lowers the speed, and it ends after runLength items or when the
 * source gives nothing. The source is told of each answer. ScriptedItems feeds a fixed list and
 * records what it is told. The run's summary and its SavedDrillRun record are checked, as are the
 * ListItems and CharacterItems sources.
 */
#include "training/DrillRun.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <stdexcept>

namespace training {
namespace {

// Hands out its items in order and keeps every answer it is told of.
class ScriptedItems : public DrillItemSource {
public:
    // told is held by reference, so the caller's vector must outlive the source.
    ScriptedItems(std::deque<std::string> items, std::vector<DrillItemResult>& told)
        : m_items(std::move(items)), m_told(told) {}
    // The random source is ignored; an empty queue returns nullopt, which ends the run.
    std::optional<std::string> draw(practice::Random&) override {
        if (m_items.empty()) return std::nullopt;
        std::string next = m_items.front();
        m_items.pop_front();
        return next;
    }
    void answered(const DrillItemResult& result) override { m_told.push_back(result); }

private:
    std::deque<std::string> m_items;
    std::vector<DrillItemResult>& m_told;
};

DrillSettings settingsOf(std::int32_t runLength) {
    DrillSettings settings;
    settings.startWpm = 20;
    settings.runLength = runLength;
    return settings;
}

TEST(DrillRun, KeysItemsFromItsSource_UntilItsLengthOrTheSourceRunsDry) {
    struct Case {
        std::int32_t runLength;
        std::deque<std::string> items;
        std::int32_t answered;  // before the run is over
    };
    // Length 2 with three items stops after two; length 5 with two items stops when the source
    // runs dry.
    const Case cases[] = {{2, {"DL1ABC", "K1XYZ", "G4AAA"}, 2}, {5, {"DL1ABC", "K1XYZ"}, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runLength);
        // A generator that always returns 1 makes every draw repeatable.
        practice::Random random([] { return 1u; });
        std::vector<DrillItemResult> told;
        DrillRun run(settingsOf(c.runLength), std::make_unique<ScriptedItems>(c.items, told));
        EXPECT_FALSE(run.current());
        std::int32_t answered = 0;
        while (run.nextItem(random)) {
            ASSERT_TRUE(run.current());
            EXPECT_EQ(*run.current(), c.items[std::size_t(answered)]);
            EXPECT_TRUE(run.nextItem(random)) << "an unanswered item is not drawn over";
            EXPECT_EQ(*run.current(), c.items[std::size_t(answered)]);
            // The first answer differs from DL1ABC only in case and a trailing space and counts as
            // right; every later answer is wrong.
            run.answer(answered == 0 ? "dl1abc " : "wrong");
            EXPECT_FALSE(run.current());
            ++answered;
        }
        EXPECT_EQ(answered, c.answered);
        EXPECT_TRUE(run.finished());
        EXPECT_FALSE(run.current());
        ASSERT_EQ(told.size(), std::size_t(c.answered)) << "the source hears every answer";
        EXPECT_TRUE(told[0].right);
        EXPECT_FALSE(told[1].right);
        const DrillSummary summary = run.summary();
        EXPECT_EQ(summary.answered, c.answered);
        EXPECT_EQ(summary.finalWpm, 19) << "up 2, then down 3";
    }
}

TEST(DrillRun, WithoutAnItem_NeitherAnswersNorReplays) {
    practice::Random random([] { return 1u; });
    std::vector<DrillItemResult> told;
    DrillRun run(settingsOf(3),
                 std::make_unique<ScriptedItems>(std::deque<std::string>{"EE"}, told));
    EXPECT_FALSE(run.replay());
    // Answering with no current item throws std::logic_error.
    EXPECT_THROW(run.answer("ee"), std::logic_error);
    ASSERT_TRUE(run.nextItem(random));
    EXPECT_TRUE(run.replay());
    EXPECT_FALSE(run.replay()) << "once per item";
    // Ending early drops the current item unanswered, so the source is never told and nextItem
    // gives nothing more.
    run.endEarly();
    EXPECT_FALSE(run.current());
    EXPECT_FALSE(run.nextItem(random));
    EXPECT_THROW(run.answer("ee"), std::logic_error);
    EXPECT_TRUE(told.empty());
}

TEST(DrillRun, Record_KeepsTheFiguresTheDeviceAndTheItemsInUtf8) {
    practice::Random random([] { return 1u; });
    std::vector<DrillItemResult> told;
    DrillRun run(settingsOf(2),
                 std::make_unique<ScriptedItems>(std::deque<std::string>{"\xF8l", "ab"}, told));
    ASSERT_TRUE(run.nextItem(random));
    // 640 is the reaction time in milliseconds; øL against øl counts as right, taking the speed
    // from 20 to 22.
    run.answer("\xF8L", 640);
    ASSERT_TRUE(run.nextItem(random));
    ASSERT_TRUE(run.replay());
    // A wrong answer after a replay: the speed falls to 19 and the accuracy is 1 right of 2.
    run.answer("a\xE9");
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const SavedDrillRun saved = run.record(at, engine::OutputDevice::PcSpeaker);
    EXPECT_EQ(saved.ranAt, at);
    EXPECT_EQ(saved.mode, DrillMode::Callsigns);
    EXPECT_EQ(saved.startWpm, 20);
    EXPECT_EQ(saved.topWpm, 22);
    EXPECT_EQ(saved.finalWpm, 19);
    EXPECT_EQ(saved.score, 2 * 20);
    EXPECT_DOUBLE_EQ(saved.accuracy, 0.5);
    EXPECT_EQ(saved.device, engine::OutputDevice::PcSpeaker);
    ASSERT_EQ(saved.items.size(), 2u);
    // Items given as the single byte F8 come out as UTF-8 ø in the record.
    EXPECT_EQ(saved.items[0].sent, "\u00f8l");
    EXPECT_EQ(saved.items[0].typed, "\u00f8L");
    EXPECT_EQ(saved.items[0].reactionMs.value_or(-1), 640);
    EXPECT_EQ(saved.items[1].typed, "a\u00e9");
    EXPECT_TRUE(saved.items[1].replayed);
}

TEST(DrillItemSources, ListGivesEachItemOnce_CharactersWeighTheAnswers) {
    // ListItems hands out each of its items once, in whatever order the generator picks, then
    // nullopt.
    practice::Random random([] { return 5u; });
    ListItems list({"A1A", "B2B", "C3C"});
    std::set<std::string> drawn;
    for (int i = 0; i < 3; ++i) {
        const auto item = list.draw(random);
        ASSERT_TRUE(item);
        drawn.insert(*item);
    }
    EXPECT_EQ(drawn.size(), 3u);
    EXPECT_FALSE(list.draw(random));
    EXPECT_FALSE(list.reactsOnFirstKey());

    CharacterItems characters("km");
    EXPECT_TRUE(characters.reactsOnFirstKey());
    const std::int32_t before = characters.weights().weight('k');
    DrillItemResult wrong;
    wrong.sent = "k";
    wrong.right = false;
    // A wrong k raises only k's weight; m keeps the starting weight.
    characters.answered(wrong);
    EXPECT_GT(characters.weights().weight('k'), before);
    EXPECT_EQ(characters.weights().weight('m'), before);
    // An empty character set has nothing to draw.
    EXPECT_TRUE(CharacterItems("").draw(random) == std::nullopt);
}

}  // namespace
}  // namespace training
