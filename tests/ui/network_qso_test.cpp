#include <QLineEdit>
#include <QPlainTextEdit>

#include "Form1Fixture.h"
#include "TForm2.h"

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
        senderNet = std::make_unique<net::TForm2>(*senderForm, senderForm.get());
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
        receiverNet = std::make_unique<net::TForm2>(*form, form.get());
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
    std::unique_ptr<net::TForm2> senderNet;
    std::unique_ptr<net::TForm2> receiverNet;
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

}  // namespace
}  // namespace uitest
