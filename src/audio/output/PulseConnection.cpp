/*
 * Keeps one libpulse context on the caller's main loop and rebuilds it on a timer. The state
 * callback only raises a failure flag. The caller sees it through lost(), releases its streams and
 * calls drop(), and connectIfDue then starts a fresh context once the interval has passed.
 */
#include "audio/output/PulseConnection.h"

#include <pulse/pulseaudio.h>

namespace audio {

PulseConnection::PulseConnection(pa_mainloop* loop, std::string server, std::int64_t reconnectNs)
    : m_loop(loop), m_server(std::move(server)), m_reconnectNs(reconnectNs) {}

PulseConnection::~PulseConnection() {
    drop();
}

void PulseConnection::connectIfDue(std::int64_t nowNs) {
    if (m_context || nowNs < m_nextAttemptNs) return;
    // The next attempt is timed from the start of this one, not from its failure.
    m_nextAttemptNs = nowNs + m_reconnectNs;
    m_failed = false;
    m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Dravelkine");
    if (!m_context) return;
    pa_context_set_state_callback(m_context, &PulseConnection::onState, this);
    const char* server = m_server.empty() ? nullptr : m_server.c_str();
    // A connect call that fails at once shows in lost(), like a later failure.
    if (pa_context_connect(m_context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        m_failed = true;
    }
}

void PulseConnection::drop() {
    if (m_context) {
        // Cleared first, so the state change that disconnecting brings cannot reach this object.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    m_failed = false;
}

bool PulseConnection::ready() const {
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

void PulseConnection::onState(pa_context* context, void* self) {
    const auto state = pa_context_get_state(context);
    // Only these two end states raise the flag, while the connecting states pass without effect.
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
        static_cast<PulseConnection*>(self)->m_failed = true;
    }
}

}  // namespace audio
