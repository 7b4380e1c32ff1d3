#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct pa_simple;

namespace audio {

/// Records what the sound server plays (a sink's monitor) as mono float samples, on a thread
/// of its own, for measuring the rhythm heard.
class MonitorRecorder {
public:
    /// Starts recording source at sampleRate [samples/s] from server (empty: PULSE_SERVER or
    /// the default). Throws std::runtime_error with the server's message when it cannot start.
    explicit MonitorRecorder(std::int32_t sampleRate, const std::string& server = {},
                             const std::string& source = "@DEFAULT_MONITOR@");
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    /// Waits until the server delivers the recording as it plays (an idle sink may have
    /// rendered seconds ahead), at most timeoutMs, then drops what came so far: the recording
    /// and its clock start afresh. Returns false on timeout.
    bool settle(int timeoutMs = 5000);

    /// Ends the recording and returns all samples. Call once.
    std::vector<float> stop();

    /// Steady-clock time [ns] at which recorded sample 0 came out of the server: the earliest
    /// time that the arrival of every block of the first two seconds allows. Valid after stop().
    std::int64_t startNs() const { return m_startNs; }
    /// CPU time the recording thread used [s]; valid after stop().
    double cpuSeconds() const { return m_cpuSeconds; }

private:
    void run();

    std::int32_t m_sampleRate;
    pa_simple* m_stream = nullptr;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<float> m_samples;           // guarded by m_mutex
    std::int64_t m_earliestNs = INT64_MAX;  // guarded by m_mutex
    std::int64_t m_startNs = 0;
    double m_cpuSeconds = 0;
    std::thread m_thread;
};

}  // namespace audio
