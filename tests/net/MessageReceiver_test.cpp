// The receiving end as the network window wires it, over loopback, without a window.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "ReceiverFixture.h"

namespace {

using namespace std::chrono_literals;
using loopback::Peer;

using Exchange = ReceiverTest;

// In each case the peer sends, closes its side, and waits until the receiver closes. The text
// becomes the lines up to the first empty line, joined by CR LF, and an unterminated tail still
// counts. Anything after an empty line, such as "B", is ignored.
TEST_F(Exchange, AppliesWhatArrives_UpToTheFirstEmptyLineOrTheEnd) {
    const struct {
        const char* name;
        std::string wire;  ///< then the peer closes
        std::string text;
        int changes;
    } cases[] = {
        {"the 13-byte example", "VVV\r\nTEST 1\r\n", "VVV\r\nTEST 1", 3},
        {"box left untouched", "\r\n\r\n", "", 0},
        {"empty box", "\r\n", "", 0},
        {"an empty line stops the message", "A\r\n\r\nB\r\n", "A", 2},
        {"no CR LF before the end", "ABC", "ABC", 2},
        {"nothing at all", "", "", 0},
        {"a line cut off by the end", "VVV\r\nTE", "VVV\r\nTE", 3},
        {"lone LF stays inside a line", "A\nB\r\n", "A\nB", 2},
    };
    // One listening port serves every case.
    const std::uint16_t port = switchOn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting the text first shows that the clear really happens on each connection.
        practice.text = "old text";
        const int changesBefore = practice.changes;
        const int clearsBefore = practice.clears;
        Peer peer(port);
        peer.send(c.wire);
        peer.finish();
        ASSERT_TRUE(waitUntilServed(peer));
        EXPECT_EQ(practice.text, c.text);
        EXPECT_EQ(practice.changes - changesBefore, c.changes);
        // Exactly one clear per connection, even when nothing at all was sent.
        EXPECT_EQ(practice.clears - clearsBefore, 1);
    }
    // Every call into the fake practice text happened on the UI thread.
    EXPECT_EQ(practice.offThreadCalls, 0);
}

// The silent peers connect first and are each cleared before the good peer sends. When they close
// afterwards, having sent nothing, they must leave the good peer's text as it is.
TEST_F(Exchange, KeepsAnotherPeersMessageWhole_WhenSilentPeersCloseAfterIt) {
    const struct {
        int silentPeers;
        std::string wire;
        std::string text;
    } cases[] = {
        {1, "still here\r\n", "still here"},
        {4, "GOOD\r\nMESSAGE\r\n", "GOOD\r\nMESSAGE"},
    };
    const std::uint16_t port = switchOn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wire);
        const int clearsBefore = practice.clears;
        std::vector<std::unique_ptr<Peer>> silent;
        // One clear per silent peer shows that each has a worker.
        for (int i = 0; i < c.silentPeers; ++i) silent.push_back(std::make_unique<Peer>(port));
        ASSERT_TRUE(
            loopback::waitUntil([&] { return practice.clears == clearsBefore + c.silentPeers; }));
        Peer good(port);
        good.send(c.wire);
        good.finish();
        ASSERT_TRUE(waitUntilServed(good));
        ASSERT_EQ(practice.text, c.text);
        for (auto& peer : silent) {
            peer->finish();
            ASSERT_TRUE(waitUntilServed(*peer));
        }
        EXPECT_EQ(practice.text, c.text);
    }
}

// The clear happens as soon as a peer connects, before any byte arrives. Settling shows that
// nothing else follows on its own.
TEST_F(Exchange, ClearsAtOnce_ThenWaitsForAPeerThatSendsNothing) {
    const std::uint16_t port = switchOn();
    practice.text = "old text";
    Peer peer(port);
    ASSERT_TRUE(loopback::waitUntil([&] { return practice.clears == 1; }));
    EXPECT_EQ(practice.text, "");
    loopback::settle();
    EXPECT_EQ(practice.changes, 0);
    EXPECT_EQ(practice.drops, 0);

    peer.send("VVV\r\n");
    // The line is applied as soon as it is complete, while the connection is still open.
    ASSERT_TRUE(loopback::waitUntil([&] { return practice.changes == 1; }));
    peer.close();
    // waitForMessages counts drops, which the fixture counts as finished messages.
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_EQ(practice.text, "VVV");
}

// The same text sent twice still gives two more changes each round, so the count doubles with the
// round number.
TEST_F(Exchange, RaisesTheChangesAgain_ForTheSameMessageTwice) {
    const std::uint16_t port = switchOn();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        Peer peer(port);
        peer.send("VVV\r\n");
        peer.close();
        ASSERT_TRUE(waitForMessages(round));
        EXPECT_EQ(practice.text, "VVV");
        EXPECT_EQ(practice.changes, 2 * round);
    }
}

// Ten peers occupy ten workers, as the ten clears show. The eleventh is queued by the system but
// not served until peer 0 closes and frees a worker. That gives the eleventh clear and one drop.
TEST_F(Exchange, ServesTenSendersAtOnce_TheEleventhWaitsForAnIdleWorker) {
    const std::uint16_t port = switchOn();
    std::vector<std::unique_ptr<Peer>> peers;
    // One after another, so the backlog of 5 never overflows into the system's SYN retries.
    for (int i = 1; i <= 10; ++i) {
        peers.push_back(std::make_unique<Peer>(port));
        ASSERT_TRUE(peers.back()->connected());
        ASSERT_TRUE(loopback::waitUntil([&] { return practice.clears == i; }));
    }

    peers.push_back(std::make_unique<Peer>(port));
    ASSERT_TRUE(peers.back()->connected());  // queued by the system, not yet served
    loopback::settle();
    EXPECT_EQ(practice.clears, 10);

    peers[0]->send("M0\r\n");
    peers[0]->close();
    ASSERT_TRUE(loopback::waitUntil([&] { return practice.clears == 11; }));
    EXPECT_EQ(practice.drops, 1);

    for (int i = 1; i <= 10; ++i) {
        peers[i]->send("M" + std::to_string(i) + "\r\n");
        peers[i]->finish();
    }
    for (int i = 1; i <= 10; ++i) ASSERT_TRUE(waitUntilServed(*peers[i]));
    // All eleven lines, M0 to M10, arrive once each: the set size rules out loss, and the list
    // size rules out duplicates.
    const std::set<std::string> lines(practice.lines.begin(), practice.lines.end());
    EXPECT_EQ(lines.size(), 11u);
    EXPECT_EQ(practice.lines.size(), 11u);
    EXPECT_EQ(practice.offThreadCalls, 0);
}

// The test body runs on the UI thread and only sleeps, so no hand-over step runs. Resetting form
// cancels the hand-over before aborting the server, which releases both waiting workers and ends
// both connections.
TEST_F(Exchange, ClosesPromptly_WhileAWorkerWaitsForTheUiThread) {
    const std::uint16_t port = switchOn();
    Peer first(port);
    first.send("VVV\r\n");
    Peer second(port);
    second.send("TEST\r\n");
    // The UI thread serves nothing from here on, as when the program is closing: both
    // workers end up waiting for it to clear the practice text.
    std::this_thread::sleep_for(50ms);
    form.reset();
    EXPECT_TRUE(first.endedByReceiver());
    EXPECT_TRUE(second.endedByReceiver());
    loopback::settle(20ms);
    // The cancelled steps stay dropped: nothing is applied even after settling.
    EXPECT_EQ(practice.clears + practice.changes, 0);
}

// One peer sends nothing and one sends half a line, so both workers are waiting on reads.
// Destroying the receiving end must still close both connections.
TEST_F(Exchange, ClosesPromptly_WhileAPeerHoldsAConnectionOpenSendingNothing) {
    const std::uint16_t port = switchOn();
    Peer silent(port);
    ASSERT_TRUE(loopback::waitUntil([&] { return practice.clears == 1; }));
    Peer partial(port);
    partial.send("VV");
    ASSERT_TRUE(loopback::waitUntil([&] { return practice.clears == 2; }));
    form.reset();
    EXPECT_TRUE(silent.endedByReceiver());
    EXPECT_TRUE(partial.endedByReceiver());
    EXPECT_EQ(practice.offThreadCalls, 0);
}

}  // namespace
