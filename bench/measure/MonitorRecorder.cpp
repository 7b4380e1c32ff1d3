#include "measure/MonitorRecorder.h"

#include <pthread.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace audio {

namespace {
constexpr std::int64_t kStartWindowNs = 2'000'000'000;
}

MonitorRecorder::MonitorRecorder(std::int32_t sampleRate, const std::string& server,
                                 const std::string& source)
    : m_sampleRate(sampleRate) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, std::uint32_t(sampleRate), 1};
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    // 25 ms blocks: PipeWire runs its graph at the smallest request of any client, rounded
    // down to a power of two. The program asks for 25 ms (a quantum of 1024 at 48 kHz); the
    // 20 ms asked for before halved the quantum, so the probe measured another graph.
    attr.fragsize = std::uint32_t(sizeof(float) * sampleRate / 40);
    int error = 0;
    m_stream =
        pa_simple_new(server.empty() ? nullptr : server.c_str(), "Dravelkine rhythm probe",
                      PA_STREAM_RECORD, source.c_str(), "monitor", &spec, nullptr, &attr, &error);
    if (!m_stream) throw std::runtime_error(pa_strerror(error));
    m_thread = std::thread([this] { run(); });
}

MonitorRecorder::~MonitorRecorder() {
    if (m_thread.joinable()) stop();
    if (m_stream) pa_simple_free(m_stream);
}

namespace {

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool MonitorRecorder::settle(int timeoutMs) {
    // Delivered as played means: for a while, the audio received keeps pace with the clock.
    const std::int64_t deadline = nowNs() + std::int64_t(timeoutMs) * 1'000'000;
    constexpr std::int64_t kProbeNs = 300'000'000;
    while (nowNs() < deadline) {
        {
            std::lock_guard lock(m_mutex);
            m_samples.clear();
        }
        std::this_thread::sleep_for(std::chrono::nanoseconds(kProbeNs));
        std::lock_guard lock(m_mutex);
        const double receivedNs = double(m_samples.size()) * 1e9 / m_sampleRate;
        if (std::abs(receivedNs - double(kProbeNs)) < 20e6) {
            m_samples.clear();
            m_earliestNs = std::numeric_limits<std::int64_t>::max();
            return true;
        }
    }
    return false;
}

std::vector<float> MonitorRecorder::stop() {
    m_stop.store(true);
    m_thread.join();
    m_startNs = m_earliestNs;
    return std::move(m_samples);
}

void MonitorRecorder::run() {
    // Named, so that a measurement of the program's CPU can leave the recording out.
    pthread_setname_np(pthread_self(), "monitor-rec");
    std::vector<float> block(std::size_t(m_sampleRate / 200));
    while (!m_stop.load()) {
        int error = 0;
        if (pa_simple_read(m_stream, block.data(), block.size() * sizeof(float), &error) < 0) break;
        const std::int64_t arrived = nowNs();
        std::lock_guard lock(m_mutex);
        m_samples.insert(m_samples.end(), block.begin(), block.end());
        // No sample arrives before it was played, so each block bounds the start from above.
        // Only the first seconds count: the server's clock parts from ours over a long
        // recording, and counting its samples as our time would pull the start away.
        const auto playedNs = std::int64_t(double(m_samples.size()) * 1e9 / m_sampleRate);
        if (playedNs < kStartWindowNs) m_earliestNs = std::min(m_earliestNs, arrived - playedNs);
    }
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    m_cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace audio
