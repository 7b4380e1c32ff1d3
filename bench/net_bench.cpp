// Sends one-line messages over loopback to a "Network QSO" receiver running in this process,
// whose practice text is the real main window's, and reports messages per second and memory.
// Each sender waits until the receiver has applied its message and closed the connection
// before it sends the next one, so a figure includes the three practice-text updates of every
// message and never the system's SYN retries after an overflowing backlog.
//
//   QT_QPA_PLATFORM=offscreen build/bench/net_bench [messages] [parallel senders]
//
// The main window is shown, so every change of the practice text is also painted; with
// NET_BENCH_HIDDEN=1 it stays hidden and the figures leave the painting out.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "MuteOutput.h"
#include "engine/PracticeText.h"
#include "net/Connection.h"
#include "ui/main/TForm1.h"
#include "ui/network/TForm2.h"

namespace {

/// The real main window's practice text, with its change handler, counting finished messages.
class MainWindowPractice : public net::PracticeTextLink {
public:
    void clearPracticeText() override { m_form.clearPracticeText(); }
    void appendPracticeLine(const std::string& line) override {
        m_form.appendPracticeLine(line);
        ++messages;
    }
    void dropFinalLineBreak() override { m_form.dropFinalLineBreak(); }
    ui::TForm1& form() { return m_form; }

    /// Messages applied (UI thread): each has one line. A message's final step may be skipped
    /// (another message wrote after its line), so its line is what is counted; the senders
    /// wait until the receiver has closed, that is, until every step is done.
    int messages = 0;

private:
    MuteOutput m_mute;
    ui::TForm1 m_form{m_mute, m_mute};
};

/// A field of /proc/self/status in KiB ("VmRSS:" resident now, "VmHWM:" resident peak).
long statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == field) {
            status >> value;
            return value;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

long residentKiB() {
    return statusKiB("VmRSS:");
}
long peakKiB() {
    return statusKiB("VmHWM:");
}

/// Sends count messages to port one after another; false on any failure or a 10 s stall.
bool sendMessages(std::uint16_t port, int sender, int count) {
    sockaddr_in receiver{};
    receiver.sin_family = AF_INET;
    receiver.sin_port = htons(port);
    receiver.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i) {
        const net::Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&receiver), sizeof receiver) !=
            0)
            return false;
        net::Connection connection(socket.fd());
        net::SendLine(connection, "VVV TEST " + std::to_string(sender) + " " + std::to_string(i));
        ::shutdown(socket.fd(), SHUT_WR);
        pollfd closed{socket.fd(), POLLIN, 0};
        char byte;
        if (::poll(&closed, 1, 10000) != 1 || ::recv(socket.fd(), &byte, 1, 0) != 0) return false;
    }
    return true;
}

struct Run {
    double seconds;
    int applied;
    bool ok;
    std::vector<long> residentKiB;  ///< sampled every tenth of the run
};

Run run(MainWindowPractice& practice, std::uint16_t port, int total, int senders) {
    const int before = practice.messages;
    std::atomic<int> failures{0};
    std::atomic<int> running{senders};
    Run result{0, 0, true, {residentKiB()}};
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s) {
        const int count = total / senders + (s < total % senders ? 1 : 0);
        threads.emplace_back([&, s, count] {
            if (!sendMessages(port, s, count)) ++failures;
            --running;
        });
    }
    // The UI thread sleeps in its event loop between hand-overs, as in the program.
    int nextSample = total / 10;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        while (practice.messages - before >= nextSample) {
            result.residentKiB.push_back(residentKiB());
            nextSample += total / 10;
        }
        const bool done = running == 0 && (failures > 0 || practice.messages - before >= total);
        if (done || clock.elapsed() > 600000) loop.quit();  // bounded: never hang a machine
    });
    check.start(10);
    loop.exec();
    result.seconds = clock.nsecsElapsed() / 1e9;
    for (auto& thread : threads) thread.join();
    result.applied = practice.messages - before;
    result.ok = failures == 0 && result.applied == total;
    return result;
}

void report(const char* name, int senders, const Run& r) {
    std::printf("%-10s %2d sender(s): %d messages applied in %.2f s = %.0f messages/s%s\n", name,
                senders, r.applied, r.seconds, r.applied / r.seconds, r.ok ? "" : "  (FAILED)");
    std::printf("           resident KiB every tenth:");
    for (long kib : r.residentKiB) std::printf(" %ld", kib);
    std::printf("\n");
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int total = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int parallel = argc > 2 ? std::atoi(argv[2]) : 10;
    if (total < 10 || parallel < 1) {
        std::fprintf(stderr, "usage: net_bench [messages >= 10] [parallel senders >= 1]\n");
        return 2;
    }

    MainWindowPractice practice;
    if (!qEnvironmentVariableIsSet("NET_BENCH_HIDDEN")) practice.form().show();
    ui::TForm2 form(practice, practice.form(), &practice.form());
    practice.form().attachNetworkWindow(&form, &form);
    form.findChild<QLineEdit*>("Edit3")->setText("0");  // a port the system chooses
    form.findChild<QPushButton*>("BitBtn1")->click();
    form.findChild<QCheckBox*>("CheckBox1")->setChecked(false);  // receive only, no keying
    const std::uint16_t port = form.listeningPort();
    if (port == 0) {
        std::fprintf(stderr, "receiver did not start\n");
        return 1;
    }

    std::printf("receiver on 127.0.0.1:%u, resident %ld KiB before the first message\n", port,
                residentKiB());
    const Run sequential = run(practice, port, total, 1);
    report("sequential", 1, sequential);
    const Run concurrent = run(practice, port, total, parallel);
    report("parallel", parallel, concurrent);
    // The kernel folds per-thread counters into VmHWM lazily, so a sample may exceed it.
    long peak = peakKiB();
    for (const Run* r : {&sequential, &concurrent}) {
        for (long kib : r->residentKiB) peak = std::max(peak, kib);
    }
    std::printf("peak resident (whole process, both runs): %ld KiB\n", peak);
    return sequential.ok && concurrent.ok ? 0 : 1;
}
