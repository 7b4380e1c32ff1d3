#pragma once

#include <QWidget>
#include <cstddef>
#include <cstdint>

#include "net/MainWindowLink.h"
#include "net/MessageReceiver.h"
#include "net/TcpServer.h"
#include "net/UiHandOver.h"
#include "ui/network/PracticeTextColour.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ui {

/// The "Network QSO" window: shows this machine's address, switches the receiver, sends its
/// message box to another copy of the program, and holds the two options that govern a
/// received text. Received messages replace the practice text through link; the receiver's
/// switch sets the text's colour through colour. A top-level
/// window of its own (it may lie behind the main window); it never keeps the program running
/// once the main window is closed. Created, used and destroyed on the UI thread.
class TForm2 : public QWidget, public net::ReceivedTextOptions {
    Q_OBJECT

public:
    /// link, colour and mainWindow must outlive the window; the window is centred over
    /// mainWindow the first time it is shown. Created hidden.
    TForm2(net::PracticeTextLink& link, PracticeTextColour& colour, QWidget* mainWindow);
    /// Releases workers waiting for the UI thread, ends open connections, joins every thread.
    ~TForm2() override;

    bool hideMessageText() const override;
    bool autoPlayOn() const override;

    /// The port the receiver really listens on, 0 when nothing listens. UI thread.
    std::uint16_t listeningPort() const { return TcpServer1.listeningPort(); }

    /// Puts the machine's first IPv4 address in Label5 (kept as is when there is none).
    void FormCreate();
    /// Toggles the receiver switch; may fail with the port conversion or listen error.
    void BitBtn1Click();
    /// Runs whenever the window is hidden: the practice text turns black.
    void FormHide();
    /// Sends the message box to the remote host and port; fails only on a bad port text.
    void BitBtn2Click();
    /// Receives one message on a worker thread (MessageReceiver::receive).
    void TcpServer1Accept(net::Connection& ClientSocket);

    /// Characters of one received message shown at most (a line break counting two).
    static constexpr std::size_t MaxMessageCharacters = net::MessageReceiver::MaxMessageCharacters;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();
    void orderTabs();
    void wireHandlers();
    bool receiverOn() const;
    void showSwitch(bool on);
    void centreOverMainWindow();

    QGroupBox* GroupBox8;   ///< frame around the two groups
    QGroupBox* GroupBox5;   ///< "Receiver": own address, local port, switch, options
    QLabel* Label4;         ///< "Local IP :"
    QLabel* Label5;         ///< this machine's first IPv4 address
    QLabel* Label1;         ///< "Port :" of the receiver
    QLineEdit* Edit3;       ///< port (or service name) to listen on
    QPushButton* BitBtn1;   ///< receiver switch: "Off" (cancel role) or "On" (default role)
    QCheckBox* CheckBox1;   ///< "AutoPlay:": a received text starts sending by itself
    QCheckBox* CheckBox2;   ///< "Hide message text :": a changed practice text turns white
    QGroupBox* GroupBox6;   ///< "Transmitt": remote address and port, message box, Send
    QLabel* Label2;         ///< "Remote IP  :"
    QLineEdit* Edit4;       ///< remote host: dotted address or host name
    QLabel* Label3;         ///< "Port :" of the remote receiver
    QLineEdit* Edit5;       ///< remote port (or service name)
    QPushButton* BitBtn2;   ///< "Send": sends the message box
    QPlainTextEdit* Memo1;  ///< the message to send

    PracticeTextColour& m_colour;
    QWidget* m_mainWindow;
    bool m_shownBefore = false;
    net::UiHandOver m_handOver;       ///< workers' practice-text steps to the UI thread
    net::MessageReceiver m_receiver;  ///< what the workers run for each message
    net::TcpServer TcpServer1;        ///< the receiver; its workers run TcpServer1Accept
};

}  // namespace ui
