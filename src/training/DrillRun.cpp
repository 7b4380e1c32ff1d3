/*
 * Runs a drill by pairing the drill's scoring state with a source of items. nextItem() draws one
 * item, answer() grades it and passes the result back to the source, and record() turns the drill
 * into a run to save. answer() needs a drawn item first.
 */
#include "training/DrillRun.h"

#include <stdexcept>

#include "engine/PracticeText.h"

namespace training {

ListItems::ListItems(std::vector<std::string> items)
    : m_items(std::move(items)), m_deck(m_items.size()) {}

std::optional<std::string> ListItems::draw(practice::Random& random) {
    const std::optional<std::size_t> index = m_deck.draw(random);
    if (!index) return std::nullopt;
    return m_items[*index];
}

CharacterItems::CharacterItems(std::string_view characters) : m_characters(characters) {}

std::optional<std::string> CharacterItems::draw(practice::Random& random) {
    const char c = m_characters.draw(random);
    // A NUL from the character set means nothing can be drawn, and is reported as no item.
    if (c == '\0') return std::nullopt;
    return std::string(1, c);
}

void CharacterItems::answered(const DrillItemResult& result) {
    if (!result.sent.empty()) {
        m_characters.record(result.sent.front(), result.right, result.reactionMs);
    }
}

DrillRun::DrillRun(const DrillSettings& settings, std::unique_ptr<DrillItemSource> items)
    : m_drill(settings), m_items(std::move(items)) {}

bool DrillRun::nextItem(practice::Random& random) {
    // An unanswered item is kept, so calling again draws nothing new; an exhausted source ends the
    // drill early.
    if (!m_drill.finished() && !m_current) {
        m_current = m_items->draw(random);
        if (!m_current) m_drill.endEarly();
    }
    return !m_drill.finished();
}

bool DrillRun::replay() {
    return m_current && m_drill.replay();
}

const DrillItemResult& DrillRun::answer(std::string_view typed,
                                        std::optional<std::int64_t> reactionMs) {
    if (!m_current) throw std::logic_error("DrillRun::answer without an item");
    const DrillItemResult& result = m_drill.answer(*m_current, typed, reactionMs);
    // The item is cleared before the source hears the result, so the next nextItem() draws afresh.
    m_current.reset();
    m_items->answered(result);
    return result;
}

void DrillRun::endEarly() {
    m_drill.endEarly();
    m_current.reset();
}

SavedDrillRun DrillRun::record(const QDateTime& endedAt, engine::OutputDevice device) const {
    const DrillSummary summary = m_drill.summary();
    SavedDrillRun run;
    run.ranAt = endedAt;
    run.mode = settings().mode;
    run.startWpm = clampDrillWpm(settings().startWpm);
    run.topWpm = summary.topWpm;
    run.finalWpm = summary.finalWpm;
    run.score = summary.score;
    run.accuracy = summary.accuracy;
    run.device = device;
    run.items = m_drill.results();
    // Sent and typed text are Windows-1252 bytes during the drill and become UTF-8 strings in the
    // saved run.
    for (DrillItemResult& item : run.items) {
        item.sent = engine::fromCp1252(item.sent).toStdString();
        item.typed = engine::fromCp1252(item.typed).toStdString();
    }
    return run;
}

}  // namespace training
