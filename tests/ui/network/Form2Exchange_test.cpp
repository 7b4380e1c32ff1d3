// Exchanges that involve the window: its switch, its Send button, hiding it.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <set>
#include <thread>

#include "Form2Fixture.h"

namespace {

using namespace std::chrono_literals;
using loopback::Peer;

using Exchange = Form2Test;

// The fixture's form receives first; then the other window listens and the fixture's form sends to
// it, so text crosses in both directions.
TEST_F(Exchange, TwoWindowsPassATextBothWays_OneChangePerLineAndOneAtTheEnd) {
    FakePracticeView otherPractice;
    ui::TForm2 other(otherPractice, otherPractice, &mainWindow);

    const std::uint16_t port = switchOn();
    other.findChild<QLineEdit*>("Edit4")->setText("127.0.0.1");
    other.findChild<QLineEdit*>("Edit5")->setText(QString::number(port));
    other.findChild<QPlainTextEdit*>("Memo1")->setPlainText("VVV\nTEST 1");
    other.findChild<QPushButton*>("BitBtn2")->click();
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_EQ(practice.text, "VVV\r\nTEST 1");
    // Two lines give one change each plus one at the end of the message, hence 3. The single clear
    // comes when the connection opens, as the silent peer in the last test shows.
    EXPECT_EQ(practice.changes, 3);
    EXPECT_EQ(practice.clears, 1);

    other.findChild<QLineEdit*>("Edit3")->setText(QString::number(loopback::freePort()));
    other.findChild<QPushButton*>("BitBtn1")->click();
    ASSERT_NE(other.listeningPort(), 0);
    control<QLineEdit>("Edit4")->setText("localhost");
    control<QLineEdit>("Edit5")->setText(QString::number(other.listeningPort()));
    control<QPlainTextEdit>("Memo1")->setPlainText(QString::fromUtf8("QSL d\u00e9j\u00e0\n73"));
    control<QPushButton>("BitBtn2")->click();
    ASSERT_TRUE(loopback::waitUntil([&] { return otherPractice.drops == 1; }));
    // The accents are given as single bytes, as they travel in Windows-1252, rather than as UTF-8.
    EXPECT_EQ(otherPractice.text, "QSL d\xE9j\xE0\r\n73");
    EXPECT_EQ(otherPractice.changes, 3);

    // No call into either fake text may come from a thread other than the one the fakes check
    // against.
    EXPECT_EQ(practice.offThreadCalls + otherPractice.offThreadCalls, 0);
    EXPECT_TRUE(errors.messages.empty());
}

TEST_F(Exchange, FinishesAMessage_WhenSwitchedOffWhileItArrives) {
    const std::uint16_t port = switchOn();
    Peer peer(port);
    peer.send("VVV\r\n");
    ASSERT_TRUE(loopback::waitUntil([&] { return practice.changes == 1; }));

    // Switching off stops listening at once, so a new peer cannot connect, yet the connection that
    // is already open is still served to its end.
    receiverSwitch()->click();
    EXPECT_EQ(switchCaption(), "Off");
    EXPECT_EQ(form->listeningPort(), 0);
    EXPECT_FALSE(Peer(port).connected());  // nothing listens any more

    peer.send("TEST 1\r\n");
    peer.close();
    ASSERT_TRUE(waitForMessages(1));
    // The line sent after switching off completes the same message, joined by a CRLF.
    EXPECT_EQ(practice.text, "VVV\r\nTEST 1");
    EXPECT_EQ(practice.changes, 3);

    // The old session may still be winding down; a new one on the same port works.
    control<QLineEdit>("Edit3")->setText(QString::number(port));
    receiverSwitch()->click();
    ASSERT_EQ(form->listeningPort(), port);
    Peer again(port);
    again.send("73\r\n");
    again.close();
    ASSERT_TRUE(waitForMessages(2));
    // A new message replaces the text, so only "73" remains.
    EXPECT_EQ(practice.text, "73");
}

TEST_F(Exchange, KeepsReceiving_WhileTheWindowIsHidden) {
    form->show();
    const std::uint16_t port = switchOn();
    form->hide();
    // Hiding turns the practice text black even while the receiver stays on.
    EXPECT_EQ(practice.colour, QColor(Qt::black));
    Peer peer(port);
    peer.send("CQ\r\n");
    peer.close();
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_EQ(practice.text, "CQ");
    // The boxes that switching on ticked stay ticked while the window is hidden.
    EXPECT_TRUE(form->autoPlayOn());
    EXPECT_TRUE(form->hideMessageText());
}

TEST_F(Exchange, ClosesPromptly_AfterSwitchingOffWithAMessageStillOpen) {
    const std::uint16_t port = switchOn();
    Peer silent(port);
    // One clear shows that the receiver accepted the connection, although nothing has been sent on
    // it.
    ASSERT_TRUE(loopback::waitUntil([&] { return practice.clears == 1; }));
    receiverSwitch()->click();
    EXPECT_EQ(switchCaption(), "Off");
    form.reset();
    // Destroying the form ends the still-open connection from the receiver's side, and the silent
    // peer observes that.
    EXPECT_TRUE(silent.endedByReceiver());
}

}  // namespace
