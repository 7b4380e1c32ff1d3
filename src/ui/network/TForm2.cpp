/*
 * Runs the network window. The receiver switch BitBtn1 starts or stops TcpServer1 on the port in
 * Edit3. The server's workers pass each connection through TcpServer1Accept to m_receiver, which
 * reads the two options through hideMessageText and autoPlayOn and hands its practice-text steps
 * to the UI thread through m_handOver. The switch's state is nothing but BitBtn1's caption:
 * showSwitch writes it and receiverOn reads it. BitBtn2 sends Memo1 to the remote host
 * synchronously under a wait cursor. The constructor builds the controls, sets the tab order and
 * the handlers, and only then runs FormCreate, which needs Label5.
 */
#include "ui/network/TForm2.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <optional>

#include "engine/PracticeText.h"
#include "net/Address.h"
#include "toolkit/Accessibility.h"
#include "toolkit/Colours.h"
#include "toolkit/Dispatch.h"
#include "toolkit/Fonts.h"
#include "toolkit/Placing.h"

namespace ui {

namespace {

using toolkit::clBlack;
using toolkit::clBlue;
using toolkit::clCream;
using toolkit::place;

// These two captions double as the switch's state, so any other caption reads as Off.
const QString On = QStringLiteral("On");
const QString Off = QStringLiteral("Off");

// All three roles are set so group titles, labels, check-box captions and edited text take the
// colour alike.
void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(role, colour);
    widget->setPalette(palette);
}

// Draws the Send icon: a 10×17 triangle pointing right, its tip at half height (8.5), filled with
// a left-to-right gradient on a transparent background.
QIcon sendWedge() {
    QPixmap pixmap(10, 17);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 10, 0);
    gradient.setColorAt(0, QColor(0xFF, 0x80, 0x00));
    gradient.setColorAt(1, QColor(0xFF, 0xFF, 0x00));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(10, 8.5), QPointF(0, 17)}));
    return QIcon(pixmap);
}

// place is given only a position here, so adjustSize sizes the label to its caption.
QLabel* label(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    auto* control = place(new QLabel(caption, parent), name, caption, left, top);
    control->adjustSize();
    return control;
}

}  // namespace

// Members are built in declaration order, so m_handOver exists before m_receiver takes it, and
// TcpServer1 is built last with a callback into this window.
TForm2::TForm2(net::PracticeTextLink& link, PracticeTextColour& colour, QWidget* mainWindow)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_colour(colour),
      m_mainWindow(mainWindow),
      m_handOver(toolkit::runGuarded),
      m_receiver(link, m_handOver, toolkit::runGuarded),
      TcpServer1([this](net::Connection& clientSocket) { TcpServer1Accept(clientSocket); }) {
    toolkit::readAsWindow(this);
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Network QSO"));
    setAccessibleName(windowTitle());
    // Closing the main window ends the program even while this window is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(435, 437);
    // The toolkit's face stands in for Tahoma and "MS Sans Serif" alike.
    setFont(toolkit::windowFont(11));
    createControls();
    orderTabs();
    wireHandlers();
    FormCreate();
}

TForm2::~TForm2() {
    // In this order: a worker waiting for the UI thread gets its answer before the server
    // waits for the worker.
    m_handOver.cancel();
    // After this body the members are destroyed in reverse order: the server first, then the
    // receiver and the hand-over its workers used.
    TcpServer1.abort();
}

void TForm2::createControls() {
    const QFont groupFont = toolkit::windowFont(11);

    GroupBox8 = place(new QGroupBox(this), "GroupBox8", windowTitle(), 17, 15, 401, 402);

    GroupBox5 = place(new QGroupBox(QStringLiteral("Receiver"), GroupBox8), "GroupBox5",
                      QStringLiteral("Receiver"), 12, 15, 375, 130);
    GroupBox5->setFont(groupFont);
    setTextColour(GroupBox5, clBlack);
    Label4 = label(GroupBox5, "Label4", QStringLiteral("Local IP :"), 20, 30);
    // A placeholder that FormCreate replaces when the machine has an IPv4 address.
    Label5 = label(GroupBox5, "Label5", QStringLiteral("127.0.0.1"), 97, 30);
    Label5->setFont(groupFont);
    Label5->setAccessibleDescription(QStringLiteral("Local IP address"));
    setTextColour(Label5, clBlue);
    Label1 = label(GroupBox5, "Label1", QStringLiteral("Port :"), 199, 30);
    // Both ports default to 1001, so two copies of the program reach each other without changes.
    Edit3 = place(new QLineEdit(QStringLiteral("1001"), GroupBox5), "Edit3",
                  QStringLiteral("Port :"), 230, 26, 36, 21);
    Edit3->setAccessibleDescription(QStringLiteral("Port to listen on"));
    Label1->setBuddy(Edit3);
    // The caption and icon come from the showSwitch call at the end of createControls.
    BitBtn1 = place(new QPushButton(GroupBox5), "BitBtn1", QString(), 296, 26, 57, 25);
    // Enter on a focused button clicks it, as the platform's dialogs do.
    BitBtn1->setAutoDefault(true);
    CheckBox1 = place(new QCheckBox(QStringLiteral("AutoPlay:"), GroupBox5), "CheckBox1",
                      QStringLiteral("AutoPlay:"), 20, 88, 93, 17);
    // The caption stands left of the box.
    CheckBox1->setLayoutDirection(Qt::RightToLeft);
    CheckBox2 = place(new QCheckBox(QStringLiteral("Hide message text :"), GroupBox5), "CheckBox2",
                      QStringLiteral("Hide message text :"), 153, 88, 113, 17);
    // A substitute face wider than the designed one must not cut the caption short.
    CheckBox2->resize(std::max(CheckBox2->width(), CheckBox2->sizeHint().width()), 17);

    GroupBox6 = place(new QGroupBox(QStringLiteral("Transmitt"), GroupBox8), "GroupBox6",
                      QStringLiteral("Transmitt"), 12, 168, 375, 209);
    GroupBox6->setFont(groupFont);
    setTextColour(GroupBox6, clBlack);
    Label2 = label(GroupBox6, "Label2", QStringLiteral("Remote IP  :"), 20, 25);
    Edit4 =
        place(new QLineEdit(GroupBox6), "Edit4", QStringLiteral("Remote IP  :"), 97, 22, 96, 21);
    Label2->setBuddy(Edit4);
    Label3 = label(GroupBox6, "Label3", QStringLiteral("Port :"), 199, 25);
    Edit5 = place(new QLineEdit(QStringLiteral("1001"), GroupBox6), "Edit5",
                  QStringLiteral("Port :"), 230, 22, 36, 21);
    Edit5->setAccessibleDescription(QStringLiteral("Port of the remote receiver"));
    Label3->setBuddy(Edit5);
    BitBtn2 = place(new QPushButton(sendWedge(), QStringLiteral("Send"), GroupBox6), "BitBtn2",
                    QStringLiteral("Send"), 296, 23, 57, 25);
    BitBtn2->setIconSize(QSize(10, 17));
    BitBtn2->setAutoDefault(true);
    Memo1 = place(new QPlainTextEdit(GroupBox6), "Memo1", QStringLiteral("Message text"), 20, 72,
                  333, 121);
    Memo1->setPlainText(QStringLiteral("\n"));
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab leaves the memo instead of inserting a tab character, so the chained tab order goes on
    // past it.
    Memo1->setTabChangesFocus(true);

    // The receiver starts Off, with a cancel icon and the caption "Off".
    showSwitch(false);
}

void TForm2::orderTabs() {
    // Tab order: the switch, then the receiver's fields, then the sending side, ending in the
    // message box.
    toolkit::chainTabs({BitBtn1, Edit3, CheckBox1, CheckBox2, Edit4, Edit5, BitBtn2, Memo1});
}

void TForm2::wireHandlers() {
    toolkit::connectHandler(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    toolkit::connectHandler(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
}

bool TForm2::receiverOn() const {
    return BitBtn1->text() == On;
}

// On makes the switch the window's default button; the accessible name becomes "Receiver On" or
// "Receiver Off".
void TForm2::showSwitch(bool on) {
    BitBtn1->setText(on ? On : Off);
    BitBtn1->setIcon(
        style()->standardIcon(on ? QStyle::SP_DialogOkButton : QStyle::SP_DialogCancelButton));
    BitBtn1->setDefault(on);
    BitBtn1->setAccessibleName(QStringLiteral("Receiver ") + BitBtn1->text());
}

bool TForm2::hideMessageText() const {
    return CheckBox2->isChecked();
}

// AutoPlay counts only while the receiver is on, so a box left checked while Off reads false.
bool TForm2::autoPlayOn() const {
    return CheckBox1->isChecked() && receiverOn();
}

void TForm2::FormCreate() {
    if (const std::optional<std::string> address = net::firstLocalIPv4()) {
        Label5->setText(QString::fromStdString(*address));
        Label5->setAccessibleName(Label5->text());
        Label5->adjustSize();
    }
}

// Switching on also checks both options and turns the practice text cream. Switching off clears
// both and turns it black again. The port text is passed on unconverted.
void TForm2::BitBtn1Click() {
    if (!receiverOn()) {
        showSwitch(true);
        TcpServer1.setLocalPort(Edit3->text().toStdString());
        TcpServer1.setActive(true);
        CheckBox1->setChecked(true);
        CheckBox2->setChecked(true);
        m_colour.setPracticeTextColour(clCream);
    } else {
        showSwitch(false);
        TcpServer1.setActive(false);
        CheckBox1->setChecked(false);
        CheckBox2->setChecked(false);
        m_colour.setPracticeTextColour(clBlack);
    }
}

// Called from hideEvent on every non-spontaneous hide, whatever the switch shows.
void TForm2::FormHide() {
    m_colour.setPracticeTextColour(clBlack);
}

void TForm2::BitBtn2Click() {
    // The connect may wait for its time limit, and the window cannot answer meanwhile.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor however sendMessage ends, including by an exception.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // The message goes out as its cp1252 bytes; host and port are passed as typed.
    net::sendMessage(Edit4->text().toStdString(), Edit5->text().toStdString(),
                     engine::toCp1252(Memo1->toPlainText()));
}

void TForm2::TcpServer1Accept(net::Connection& ClientSocket) {
    // Runs on a server worker thread, not the UI thread.
    m_receiver.receive(ClientSocket);
}

void TForm2::showEvent(QShowEvent* event) {
    // Centring happens once, on the first programmatic show. Spontaneous shows, such as restoring
    // from minimised, never count.
    if (!m_shownBefore && !event->spontaneous()) {
        m_shownBefore = true;
        centreOverMainWindow();
    }
    QWidget::showEvent(event);
}

void TForm2::hideEvent(QHideEvent* event) {
    // Minimising hides the window spontaneously; only a real hide counts.
    if (!event->spontaneous()) toolkit::runGuarded([this] { FormHide(); });
    QWidget::hideEvent(event);
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    // Keys the focused control leaves alone arrive here: the switch is the window's cancel
    // button while Off and its default button while On.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Escape while Off, or Return/Enter while On, clicks the switch and so toggles it; other keys
    // go on to QWidget.
    if ((event->key() == Qt::Key_Escape && !receiverOn()) || (enter && receiverOn())) {
        BitBtn1->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm2::centreOverMainWindow() {
    // Without a main window, the window system chooses the position.
    if (m_mainWindow == nullptr) return;
    const QRect main = m_mainWindow->frameGeometry();
    const QRect own = frameGeometry();
    // Centring can go negative: over a 300-pixel-wide main window at x 0, a 435-pixel window gives
    // 0 + (300 − 435) / 2 = −67. The clamp below moves it to the virtual desktop's left edge.
    int left = main.left() + (main.width() - own.width()) / 2;
    int top = main.top() + (main.height() - own.height()) / 2;
    if (const QScreen* screen = m_mainWindow->screen()) {
        left = std::max(left, screen->virtualGeometry().left());
        top = std::max(top, screen->virtualGeometry().top());
    }
    move(left, top);
}

}  // namespace ui
