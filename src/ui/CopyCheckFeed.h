#pragma once

#include <QPointer>
#include <QWidget>

#include "CopyRecord.h"
#include "KeyingPorts.h"

namespace ui {

/// Passes what the keying engine records on to the copy check while its window is open.
/// UI thread only.
class CopyCheckFeed : public engine::KeyingRecord {
public:
    /// feed is window itself (a copy check window); nullptr detaches.
    template <typename Window>
    void attach(Window* window) {
        m_window = window;
        m_feed = window;
    }

    void playbackStarted() override {
        if (open()) m_feed->playbackStarted();
    }
    void characterKeyed(std::uint8_t code, const engine::KeyingSettings& settings) override {
        if (open()) m_feed->characterKeyed(code, settings);
    }
    void playbackEnded() override {
        if (open()) m_feed->playbackEnded();
    }

private:
    bool open() const { return m_window != nullptr && m_window->isVisible(); }

    QPointer<QWidget> m_window;
    training::KeyingFeed* m_feed = nullptr;
};

}  // namespace ui
