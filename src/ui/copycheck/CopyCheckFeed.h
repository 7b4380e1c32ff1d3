#pragma once

#include <QPointer>
#include <QWidget>

#include "audio/Player.h"
#include "engine/KeyingPorts.h"

namespace ui {

/// Passes what a player records on to a copy check while its window is open: a record
/// listener of the player from construction to destruction. UI thread only.
class CopyCheckFeed : public engine::KeyingRecord {
public:
    /// window: the copy check window, feed: what it is fed through (usually the window itself);
    /// player outlives the feed.
    CopyCheckFeed(QWidget& window, engine::KeyingRecord& feed, audio::Player& player)
        : m_window(&window), m_feed(feed), m_player(player) {
        m_player.addRecordListener(*this);
    }
    ~CopyCheckFeed() override { m_player.removeRecordListener(*this); }
    CopyCheckFeed(const CopyCheckFeed&) = delete;
    CopyCheckFeed& operator=(const CopyCheckFeed&) = delete;

    void playbackStarted() override {
        if (open()) m_feed.playbackStarted();
    }
    void characterKeyed(std::uint8_t code, const engine::KeyingSettings& settings) override {
        if (open()) m_feed.characterKeyed(code, settings);
    }
    void playbackEnded() override {
        if (open()) m_feed.playbackEnded();
    }

private:
    bool open() const { return m_window != nullptr && m_window->isVisible(); }

    QPointer<QWidget> m_window;
    engine::KeyingRecord& m_feed;
    audio::Player& m_player;
};

}  // namespace ui
