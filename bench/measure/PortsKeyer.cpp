/*
 * Drives a Player from a nested Qt event loop. run() marks the player's state running, queues a
 * first step and blocks in exec(). Each step ticks the player, and the single-shot timer, whenever
 * the player enables it, fires the next step. The loop ends once a step finds the state no longer
 * running.
 */
#include "measure/PortsKeyer.h"

#include <chrono>
#include <cstdio>

namespace audio {

PortsKeyer::PortsKeyer(SoundOutput& output, std::string text,
                       const engine::KeyingSettings& settings, bool announceTimer)
    : m_settings(settings),
      m_output(output, announceTimer),
      m_player({m_text, m_settings, m_monitor, this, m_output, m_speech, *this}) {
    m_text.assign(std::move(text));
    m_timer1.setSingleShot(true);
    m_timer1.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer1, &QTimer::timeout, [this] { step(); });
}

std::int64_t PortsKeyer::run() {
    const auto runNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    m_player.state().Running = true;
    QEventLoop loop;
    m_loop = &loop;
    // The first step is queued rather than called directly, so it and any quit() it makes run
    // inside exec(), while m_loop points at the live loop.
    QTimer::singleShot(0, [this] { step(); });
    loop.exec();
    m_loop = nullptr;
    return runNs;
}

void PortsKeyer::step() {
    m_player.nextTick();  // as Timer1Timer does
    if (!m_player.state().Running) m_loop->quit();
}

void PortsKeyer::setTimerEnabled(engine::StepTimer timer, bool enabled) {
    // Only the next-character timer carries the keying on; the text ends without a repeat.
    if (timer != engine::StepTimer::Next) return;
    // An already running timer is left alone, so enabling it again does not push back the pending
    // step's deadline.
    if (!enabled)
        m_timer1.stop();
    else if (!m_timer1.isActive())
        m_timer1.start();
}

bool PortsKeyer::isTimerEnabled(engine::StepTimer timer) const {
    return timer == engine::StepTimer::Next && m_timer1.isActive();
}

void PortsKeyer::showMessage(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace audio
