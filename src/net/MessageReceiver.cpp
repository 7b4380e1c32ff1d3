#include "net/MessageReceiver.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace net {

MessageReceiver::MessageReceiver(PracticeTextLink& link, UiHandOver& handOver, Guard guard)
    : m_link(link), m_handOver(handOver), m_guard(std::move(guard)) {}

void MessageReceiver::receive(Connection& connection) {
    const std::uint64_t message = ++m_messagesStarted;
    // Lines that have already arrived go to the UI thread in one trip: the same steps in the
    // same order, each with its own change notification, but one pass of the event loop (and
    // one repaint) instead of one per line. The clear never waits for data.
    std::vector<std::string> lines;
    std::size_t room = MaxMessageCharacters + 2;  // the appends' line breaks count two each
    bool ended = false;                           // nothing more will be appended
    bool full = false;                            // the rest of the message is to be dropped
    const auto take = [&](std::string line) {
        if (line.empty()) {
            ended = true;
            return;
        }
        full = connection.pending().lastCut() || room - (line.size() + 2) < 3;
        ended = full;
        room -= line.size() + 2;
        lines.push_back(std::move(line));
    };
    const auto takeArrived = [&] {
        while (!ended) {
            std::optional<std::string> line = TryReceiveLine(connection, room - 2);
            if (!line) return;
            take(std::move(*line));
        }
    };
    bool cleared = false;
    bool appended = false;
    takeArrived();
    for (;;) {
        const bool applied = m_handOver.run([&] {
            if (!cleared) {
                m_lastWriter = message;
                m_guard([this] { m_link.clearPracticeText(); });
            }
            for (const std::string& line : lines) {
                m_lastWriter = message;
                appended = true;
                m_guard([&] { m_link.appendPracticeLine(line); });
            }
            // Only the line break this message appended, and only while nothing (another
            // message's clear or lines) has come after it.
            if (ended && appended && m_lastWriter == message) {
                m_guard([this] { m_link.dropFinalLineBreak(); });
            }
        });
        if (!applied) return;
        if (ended) break;
        cleared = true;
        lines.clear();
        take(ReceiveLine(connection, room - 2));
        takeArrived();
    }
    // Read to the end of the message, so the peer's send completes as it would with all shown.
    while (full && !ReceiveLine(connection, DiscardPieceBytes).empty()) {
    }
}

}  // namespace net
