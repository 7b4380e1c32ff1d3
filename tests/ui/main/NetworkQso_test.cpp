#include <netinet/in.h>
#include <sys/socket.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <atomic>
#include <fstream>
#include <thread>

#include "Form1Fixture.h"
#include "net/Connection.h"
#include "ui/network/TForm2.h"

// g++ says so by __SANITIZE_ADDRESS__/__SANITIZE_THREAD__, clang++ only through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SANITIZED_BUILD 1
#endif
#endif
#ifndef SANITIZED_BUILD
#define SANITIZED_BUILD 0
#endif

namespace uitest {
namespace {

const QColor white(255, 255, 255);

/// Two copies of the program in one process: the fixture's main window receives through its
/// network window; a second pair of windows sends over loopback.
class NetworkQso : public Form1Test {
public:
    void SetUp() override {
        Form1Test::SetUp();
        attach();
        senderForm = std::make_unique<ui::TForm1>(senderOutput, senderOutput);
        senderNet = std::make_unique<ui::TForm2>(*senderForm, *senderForm, senderForm.get());
        senderForm->attachNetworkWindow(senderNet.get(), senderNet.get());
    }
    void TearDown() override {
        senderNet.reset();
        senderForm.reset();
        receiverNet.reset();
        Form1Test::TearDown();
    }

    /// A fresh main window (table rows) gets a fresh network window too.
    void attach() {
        receiverNet.reset();
        receiverNet = std::make_unique<ui::TForm2>(*form, *form, form.get());
        form->attachNetworkWindow(receiverNet.get(), receiverNet.get());
    }

    template <typename T>
    static T* in(QWidget* window, const char* name) {
        auto* control = window->findChild<T*>(name);
        if (control == nullptr) ADD_FAILURE() << "no control " << name;
        return control;
    }

    /// Switches the receiver On at a port the system chooses: AutoPlay and hide get ticked.
    void switchReceiverOn() {
        in<QLineEdit>(receiverNet.get(), "Edit3")->setText("0");
        in<QPushButton>(receiverNet.get(), "BitBtn1")->click();
        ASSERT_NE(receiverNet->listeningPort(), 0);
    }

    void send(const QString& message) {
        in<QLineEdit>(senderNet.get(), "Edit4")->setText("127.0.0.1");
        in<QLineEdit>(senderNet.get(), "Edit5")
            ->setText(QString::number(receiverNet->listeningPort()));
        in<QPlainTextEdit>(senderNet.get(), "Memo1")->setPlainText(message);
        in<QPushButton>(senderNet.get(), "BitBtn2")->click();
    }

    testsupport::RecordingOutput senderOutput;
    std::unique_ptr<ui::TForm1> senderForm;
    std::unique_ptr<ui::TForm2> senderNet;
    std::unique_ptr<ui::TForm2> receiverNet;
};

TEST_F(NetworkQso, ReceivedTextIsHiddenAndStartsPlayingOneSecondAfterItArrives) {
    useFastSpeed();
    switchReceiverOn();
    QElapsedTimer clock;
    clock.start();
    // Lowercase already: capitals would be lowercased by the first step, a change that arms
    // auto-play once more (see the test below).
    send("vvv\ntest 1");

    ASSERT_TRUE(testsupport::waitUntil([&] { return memo()->text() == "vvv\ntest 1"; }));
    EXPECT_EQ(state().TextLength, 11);
    EXPECT_EQ(memo()->textColour(), white) << "hidden as it arrives";
    EXPECT_TRUE(timer(4)->isEnabled());
    EXPECT_TRUE(positions.empty()) << "nothing is sent before the auto-play timer fires";

    ASSERT_TRUE(testsupport::waitUntil([&] { return !positions.empty(); }, 3000));
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_EQ(positions.front(), 1);
    EXPECT_EQ(edit(5)->text(), "Charachters: 11");
    EXPECT_FALSE(timer(4)->isEnabled());
    click(9);
}

TEST_F(NetworkQso, AutoPlayArmsOnlyWhileTheReceiverIsOn) {
    switchReceiverOn();
    typeText("a");
    EXPECT_TRUE(timer(4)->isEnabled());
    timer(4)->setEnabled(false);

    in<QPushButton>(receiverNet.get(), "BitBtn1")->click();  // Off
    typeText("b");
    EXPECT_FALSE(timer(4)->isEnabled());
    EXPECT_EQ(memo()->textColour(), QColor(0, 0, 0));
}

TEST_F(NetworkQso, RunOnCapitalsWithAutoPlayRestartsFromTheFirstCharacter) {
    useFastSpeed();
    memo()->assign("EEE");
    switchReceiverOn();
    timer(4)->setEnabled(false);
    click(1);  // the first step lowercases the text: a change that arms auto-play
    EXPECT_TRUE(timer(4)->isEnabled());
    ASSERT_TRUE(testsupport::waitUntil([&] { return edit(5)->text() == "Charachters: 3"; }, 3000));
    click(9);
}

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
    return -1;
}

TEST_F(NetworkQso, AHugeOneLineMessage_KeepsTheWindowAnswering_AndShowsItsFirstMillionCharacters) {
    constexpr std::size_t lineBytes = 20u << 20;
    const auto patternByte = [](std::size_t i) { return static_cast<char>('A' + i % 26); };
    switchReceiverOn();
    in<QCheckBox>(receiverNet.get(), "CheckBox1")->setChecked(false);  // receive only
    QCoreApplication::processEvents();
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const long residentBefore = statusKiB("VmRSS:");

    std::atomic<bool> sent{false};
    std::thread peer([&, port = receiverNet->listeningPort()] {
        sockaddr_in receiver{};
        receiver.sin_family = AF_INET;
        receiver.sin_port = htons(port);
        receiver.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const net::Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&receiver), sizeof receiver) ==
            0) {
            std::string chunk(64u << 10, ' ');
            for (std::size_t at = 0; at < lineBytes; at += chunk.size()) {
                for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = patternByte(at + i);
                if (::send(socket.fd(), chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) break;
            }
            ::send(socket.fd(), "\r\n", 2, MSG_NOSIGNAL);
            ::shutdown(socket.fd(), SHUT_WR);
        }
        sent = true;
    });

    QString expected(static_cast<qsizetype>(ui::TForm2::MaxMessageCharacters), QChar());
    for (qsizetype i = 0; i < expected.size(); ++i) expected[i] = QLatin1Char(patternByte(i));
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longestGapMs = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGapMs = std::max(longestGapMs, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    tick.start(10);
    const bool done = testsupport::waitUntil(
        [&] { return sent && state().TextLength == expected.size(); }, 30000);
    peer.join();
    ASSERT_TRUE(done) << "characters shown: " << state().TextLength;
    testsupport::waitUntil([] { return false; }, 100);  // a few more ticks and a repaint

    // The practice text takes the paragraph a slice per pass of the event loop; the longest
    // gap depends on the machine's load. The bound only catches the freeze of minutes that a
    // long word caused; the figure is printed below.
    EXPECT_LT(longestGapMs, 20000) << "the event loop stood still this long";
    EXPECT_TRUE(memo()->text() == expected) << "the first characters of the line, in order";
    const long addedKiB = statusKiB("VmHWM:") - residentBefore;
#if !SANITIZED_BUILD
    // The sanitizers' shadow memory and quarantine of freed blocks say nothing of the program.
    EXPECT_LT(addedKiB, 64 * 1024 + 2 * static_cast<long>(expected.size()) / 1024)
        << "peak resident memory added, KiB";
#endif
    std::printf("huge line: longest event-loop gap %lld ms, peak resident added %ld KiB\n",
                static_cast<long long>(longestGapMs), addedKiB);
}

}  // namespace
}  // namespace uitest
