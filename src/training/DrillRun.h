#pragma once

#include <QDateTime>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "practice/ItemDraw.h"
#include "practice/Random.h"
#include "training/DrillStore.h"
#include "training/SpeedDrill.h"

namespace training {

/// Where a run's items come from (Windows-1252 strings).
class DrillItemSource {
public:
    virtual ~DrillItemSource() = default;
    /// The next item; nullopt when there is none left.
    virtual std::optional<std::string> draw(practice::Random& random) = 0;
    /// Hears every answer, to weigh what comes next; nothing by default.
    virtual void answered(const DrillItemResult&) {}
    /// Whether an answer's reaction runs to its first key press (an item heard as one sound,
    /// a single character) rather than to Enter.
    virtual bool reactsOnFirstKey() const { return false; }
};

/// The items of a list (callsigns, words), each at most once per run, in random order.
class ListItems : public DrillItemSource {
public:
    explicit ListItems(std::vector<std::string> items);
    std::optional<std::string> draw(practice::Random& random) override;

private:
    std::vector<std::string> m_items;
    practice::ItemDeck m_deck;
};

/// Single characters of a set (a Koch lesson's), the ones missed or answered slowly drawn more
/// often.
class CharacterItems : public DrillItemSource {
public:
    explicit CharacterItems(std::string_view characters);
    std::optional<std::string> draw(practice::Random& random) override;
    void answered(const DrillItemResult& result) override;
    bool reactsOnFirstKey() const override { return true; }
    const practice::AdaptiveCharacters& weights() const { return m_characters; }

private:
    practice::AdaptiveCharacters m_characters;
};

/// One run of the speed drill, without widgets: its rules (SpeedDrill), where its items come
/// from, the item waiting for its answer and the message that belongs to it (a note as it
/// starts, then what became of its saving), so that a new run starts with none of the last
/// one's. The caller keys the items, times the answers and shows the results. UI thread.
class DrillRun {
public:
    DrillRun(const DrillSettings& settings, std::unique_ptr<DrillItemSource> items);

    const DrillSettings& settings() const { return m_drill.settings(); }
    /// The speed of the current item [wpm].
    std::int32_t currentWpm() const { return m_drill.currentWpm(); }
    /// True once every item is answered, the source ran dry or the run was ended early.
    bool finished() const { return m_drill.finished(); }
    bool reactsOnFirstKey() const { return m_items->reactsOnFirstKey(); }

    /// Draws the next item unless the run is over; a source that has run dry ends the run.
    /// False when the run is over.
    bool nextItem(practice::Random& random);
    /// The item waiting for its answer (Windows-1252); nullopt between items and after the end.
    const std::optional<std::string>& current() const { return m_current; }

    /// Takes the current item's one replay: false when there is no item or it was replayed.
    bool replay();
    /// Checks typed (Windows-1252) against the current item, scores it, steps the speed and
    /// tells the source; the item is then answered. Throws std::logic_error without an item.
    const DrillItemResult& answer(std::string_view typed,
                                  std::optional<std::int64_t> reactionMs = std::nullopt);
    /// Ends the run before its length (Escape); an unanswered item does not count.
    void endEarly();

    DrillSummary summary() const { return m_drill.summary(); }
    const std::vector<DrillItemResult>& results() const { return m_drill.results(); }
    /// The run as it is stored, ended at endedAt and keyed on device, its items in UTF-8.
    SavedDrillRun record(const QDateTime& endedAt, engine::OutputDevice device) const;

    /// The run's message; empty when it has none.
    const std::string& message() const { return m_message; }
    void setMessage(std::string message) { m_message = std::move(message); }

private:
    SpeedDrill m_drill;
    std::unique_ptr<DrillItemSource> m_items;
    std::optional<std::string> m_current;
    std::string m_message;
};

}  // namespace training
