#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/MessageReceiver.h"
#include "net/TcpServer.h"
#include "net/UiHandOver.h"
#include "support/FakePracticeText.h"
#include "support/Loopback.h"

/// The receiving end wired as the network window wires it: a server whose workers run the
/// message receiver, through the hand-over, into a fake practice text.
struct Receiving {
    explicit Receiving(net::PracticeTextLink& link)
        : receiver(link, handOver, net::runUnguarded),
          server([this](net::Connection& connection) { receiver.receive(connection); }) {}
    /// In the window's order: a worker waiting for the UI thread gets its answer before the
    /// server waits for the worker.
    ~Receiving() {
        handOver.cancel();
        server.abort();
    }
    std::uint16_t listeningPort() const { return server.listeningPort(); }

    net::UiHandOver handOver;
    net::MessageReceiver receiver;
    net::TcpServer server;
};

/// A receiver over a fake practice text, switched on by switchOn.
class ReceiverTest : public testing::Test {
protected:
    ReceiverTest() { form = std::make_unique<Receiving>(practice); }

    /// Starts listening at a free port; returns the port.
    std::uint16_t switchOn() {
        const std::uint16_t port = loopback::freePort();
        form->server.setLocalPort(std::to_string(port));
        form->server.setActive(true);
        EXPECT_EQ(form->listeningPort(), port);
        return port;
    }

    /// Waits until the receiver has finished count messages in all (messages that append a
    /// line and keep their line break at the end).
    bool waitForMessages(int count) {
        return loopback::waitUntil([&] { return practice.drops >= count; });
    }

    /// Waits until the receiver has served and closed peer's connection (after peer.finish()).
    static bool waitUntilServed(loopback::Peer& peer) {
        return loopback::waitUntil(
            [&] { return peer.endedByReceiver(std::chrono::milliseconds(0)); });
    }

    FakePracticeText practice;
    std::unique_ptr<Receiving> form;  // last: goes before the link it uses
};
