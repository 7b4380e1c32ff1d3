#pragma once

#include <cstdint>
#include <string>

struct pa_context;
struct pa_mainloop;

namespace audio {

/// The link to the sound server (a libpulse context) of one main loop: connects, and after a
/// failure or a lost server connects again, at most once per reconnectNs. Lives on the main
/// loop's thread.
class PulseConnection {
public:
    /// server as PULSE_SERVER, empty for the default.
    PulseConnection(pa_mainloop* loop, std::string server, std::int64_t reconnectNs);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    /// The context failed or the server went: its streams must be released, then drop().
    bool lost() const { return m_failed; }
    /// Ends the context (its streams released before).
    void drop();
    /// Starts a connection when there is none and the last attempt is reconnectNs ago.
    void connectIfDue(std::int64_t nowNs);

    bool ready() const;
    /// The context, or null between attempts.
    pa_context* context() const { return m_context; }
    /// When the next attempt is due [ns]; meaningful while context() is null.
    std::int64_t nextAttemptNs() const { return m_nextAttemptNs; }

private:
    static void onState(pa_context* context, void* self);

    pa_mainloop* m_loop;
    std::string m_server;
    std::int64_t m_reconnectNs;
    pa_context* m_context = nullptr;
    bool m_failed = false;
    std::int64_t m_nextAttemptNs = 0;
};

}  // namespace audio
