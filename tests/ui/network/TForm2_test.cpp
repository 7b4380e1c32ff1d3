/*
 * Tests the network QSO window through the Form2Test fixture, starting with its static layout:
 * control names, parents, places, sizes, captions, window flags and tab order. It then covers the
 * receiver switch and what it does to the two check boxes, the switch icon and the practice text
 * colour, followed by placement over the main window and which keys reach the switch. Last come
 * the bytes that Send puts on the wire and the error texts that the recording reporter catches
 * instead of an error box. Network traffic goes through loopback listeners and peers on free
 * ports. Each test gets a new fixture, so its form starts hidden and Off.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QTest>
#include <set>

#include "Form2Fixture.h"
#include "net/Address.h"

namespace {

using namespace std::chrono_literals;

// The practice text colour expected while the receiver is on; QColor compares it component by
// component.
const QColor clCream(0xFF, 0xFB, 0xF0);

// Reads the visible caption of each widget kind the window holds; for a plain text edit that is
// its contents. Any other kind yields an empty string.
QString caption(const QWidget* widget) {
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
    if (auto* memo = qobject_cast<const QPlainTextEdit*>(widget)) return memo->toPlainText();
    return QString();
}

// QIcon has no equality, so icons are compared as 16-pixel images. The standard icon comes from
// the widget's own style, so it matches what that style draws.
bool sameIcon(const QIcon& icon, QStyle::StandardPixmap standard, const QWidget* widget) {
    return icon.pixmap(16).toImage() ==
           widget->style()->standardIcon(standard).pixmap(16).toImage();
}

using NetworkWindow = Form2Test;

TEST_F(NetworkWindow, HoldsEveryControl_InPlaceWithItsCaption) {
    const struct {
        const char* name;
        const char* parent;
        QPoint place;
        QSize size;  ///< empty for labels, which size to their caption
        const char* caption;
    } controls[] = {
        {"GroupBox8", "Form2", {17, 15}, {401, 402}, ""},
        {"GroupBox5", "GroupBox8", {12, 15}, {375, 130}, "Receiver"},
        {"Label4", "GroupBox5", {20, 30}, {}, "Local IP :"},
        {"Label5", "GroupBox5", {97, 30}, {}, nullptr},
        {"Label1", "GroupBox5", {199, 30}, {}, "Port :"},
        {"Edit3", "GroupBox5", {230, 26}, {36, 21}, "1001"},
        {"BitBtn1", "GroupBox5", {296, 26}, {57, 25}, "Off"},
        {"CheckBox1", "GroupBox5", {20, 88}, {93, 17}, "AutoPlay:"},
        {"CheckBox2", "GroupBox5", {153, 88}, {113, 17}, "Hide message text :"},
        {"GroupBox6", "GroupBox8", {12, 168}, {375, 209}, "Transmitt"},
        {"Label2", "GroupBox6", {20, 25}, {}, "Remote IP  :"},
        {"Edit4", "GroupBox6", {97, 22}, {96, 21}, ""},
        {"Label3", "GroupBox6", {199, 25}, {}, "Port :"},
        {"Edit5", "GroupBox6", {230, 22}, {36, 21}, "1001"},
        {"BitBtn2", "GroupBox6", {296, 23}, {57, 25}, "Send"},
        {"Memo1", "GroupBox6", {20, 72}, {333, 121}, "\n"},
    };
    // Collects every name in the table, so that afterwards no named control outside the table is
    // allowed.
    std::set<QString> expected;
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        expected.insert(c.name);
        const QWidget* widget = control<QWidget>(c.name);
        // Parents are compared by object name; "Form2" is the form itself.
        EXPECT_EQ(widget->parentWidget()->objectName(), c.parent);
        EXPECT_EQ(widget->pos(), c.place);
        if (!c.size.isEmpty()) {
            // A caption never gets cut short: a control may only grow to the right of its
            // designed size, where the substitute face is wider.
            EXPECT_EQ(widget->height(), c.size.height());
            if (qobject_cast<const QCheckBox*>(widget) != nullptr) {
                EXPECT_GE(widget->width(), c.size.width());
                // A check box must also be at least as wide as its own size hint, so its caption
                // fits.
                EXPECT_GE(widget->width(), widget->sizeHint().width());
            } else {
                EXPECT_EQ(widget->width(), c.size.width());
            }
        }
        // A null caption marks Label5, whose text depends on the machine and is checked against
        // the local address further down.
        if (c.caption) {
            EXPECT_EQ(caption(widget), QString::fromLatin1(c.caption));
        }
        // Every listed control must carry an accessible name.
        EXPECT_FALSE(widget->accessibleName().isEmpty());
    }
    std::set<QString> named;
    for (const QWidget* widget : form->findChildren<QWidget*>()) {
        // Qt's internal children are named with a "qt_" prefix and are skipped, so any other named
        // widget missing from the table makes the two sets differ.
        if (!widget->objectName().isEmpty() && !widget->objectName().startsWith("qt_"))
            named.insert(widget->objectName());
    }
    EXPECT_EQ(named, expected);

    // Label5 shows the first local IPv4 address, or the loopback address when the machine has
    // none.
    const QString address = QString::fromStdString(net::firstLocalIPv4().value_or("127.0.0.1"));
    EXPECT_EQ(control<QLabel>("Label5")->text(), address);
    EXPECT_EQ(control<QLabel>("Label5")->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_TRUE(control<QPlainTextEdit>("Memo1")->lineWrapMode() != QPlainTextEdit::NoWrap);
}

TEST_F(NetworkWindow, StartsHiddenAndOff_AsASizeableWindowWithoutMaximise) {
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), "Network QSO");
    EXPECT_EQ(form->size(), QSize(435, 437));
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_EQ(control<QGroupBox>("GroupBox5")->font().pixelSize(), 11);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    // With WA_QuitOnClose unset, closing this window does not count toward quitting the
    // application.
    EXPECT_FALSE(form->testAttribute(Qt::WA_QuitOnClose));

    EXPECT_TRUE(sameIcon(receiverSwitch()->icon(), QStyle::SP_DialogCancelButton, form.get()));
    EXPECT_FALSE(control<QCheckBox>("CheckBox1")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("CheckBox2")->isChecked());
    EXPECT_EQ(form->listeningPort(), 0);
    // An invalid colour shows that building the window never touched the practice text colour.
    EXPECT_FALSE(practice.colour.isValid());
}

TEST_F(NetworkWindow, TabsThroughTheReceiverGroup_ThenTheTransmitGroup) {
    const QStringList expected = {"BitBtn1", "Edit3", "CheckBox1", "CheckBox2",
                                  "Edit4",   "Edit5", "BitBtn2",   "Memo1"};
    QStringList order;
    // Follows the focus chain once round from the switch. The bound of 20 ends the loop if the
    // chain never comes back to the switch.
    QWidget* widget = receiverSwitch();
    do {
        // Only widgets that take focus by Tab are recorded, leaving out Qt's internal ones.
        if ((widget->focusPolicy() & Qt::TabFocus) && !widget->objectName().startsWith("qt_"))
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != receiverSwitch() && order.size() < 20);
    EXPECT_EQ(order, expected);
    // Tab in the message box moves the focus instead of inserting a tab character.
    EXPECT_TRUE(control<QPlainTextEdit>("Memo1")->tabChangesFocus());
}

TEST_F(NetworkWindow, SwitchesOnAndOff_WithTicksPicturesAndTextColour) {
    // A second round shows that switching off leaves the window ready to switch on again, with the
    // same effects on a new free port.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const std::uint16_t port = switchOn();
        EXPECT_EQ(switchCaption(), "On");
        EXPECT_TRUE(sameIcon(receiverSwitch()->icon(), QStyle::SP_DialogOkButton, form.get()));
        // While on, the switch is the default button; the key test depends on this.
        EXPECT_TRUE(receiverSwitch()->isDefault());
        EXPECT_TRUE(control<QCheckBox>("CheckBox1")->isChecked());
        EXPECT_TRUE(control<QCheckBox>("CheckBox2")->isChecked());
        EXPECT_EQ(practice.colour, clCream);
        // While on, a peer can connect to the port.
        EXPECT_TRUE(loopback::Peer(port).connected());

        receiverSwitch()->click();
        EXPECT_EQ(switchCaption(), "Off");
        EXPECT_TRUE(sameIcon(receiverSwitch()->icon(), QStyle::SP_DialogCancelButton, form.get()));
        EXPECT_FALSE(receiverSwitch()->isDefault());
        EXPECT_FALSE(control<QCheckBox>("CheckBox1")->isChecked());
        EXPECT_FALSE(control<QCheckBox>("CheckBox2")->isChecked());
        EXPECT_EQ(practice.colour, QColor(Qt::black));
        EXPECT_EQ(form->listeningPort(), 0);
    }
    EXPECT_TRUE(errors.messages.empty());
}

TEST_F(NetworkWindow, OffersAutoPlayOnlyWhileOn_AndHidingAsTicked) {
    const struct {
        bool on, autoPlay, hide;
    } cases[] = {
        {false, false, false}, {false, true, false}, {false, false, true}, {false, true, true},
        {true, false, false},  {true, true, false},  {true, false, true},  {true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "on " << c.on << " autoplay " << c.autoPlay << " hide " << c.hide);
        // Each click toggles, so the switch is clicked only when its state differs from the
        // case's.
        if (c.on != (switchCaption() == "On")) {
            if (c.on)
                switchOn();
            else
                receiverSwitch()->click();
        }
        control<QCheckBox>("CheckBox1")->setChecked(c.autoPlay);
        control<QCheckBox>("CheckBox2")->setChecked(c.hide);
        // AutoPlay counts only while the receiver is on, but hiding follows its box in either
        // state.
        EXPECT_EQ(form->autoPlayOn(), c.on && c.autoPlay);
        EXPECT_EQ(form->hideMessageText(), c.hide);
    }
}

TEST_F(NetworkWindow, TurnsThePracticeTextBlack_WhenHidden_AndKeepsTheReceiver) {
    const std::uint16_t port = switchOn();
    form->show();
    EXPECT_EQ(practice.colour, clCream);
    // The receiver keeps its port and its ticked boxes; only the text colour changes.
    form->close();  // the close box only hides
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(practice.colour, QColor(Qt::black));
    EXPECT_EQ(switchCaption(), "On");
    EXPECT_TRUE(control<QCheckBox>("CheckBox1")->isChecked());
    EXPECT_TRUE(control<QCheckBox>("CheckBox2")->isChecked());
    EXPECT_EQ(form->listeningPort(), port);
}

TEST_F(NetworkWindow, CentresOverTheMainWindowAtFirstShow_ThenStaysWhereLeft) {
    // Positions and widths are those of the frames, as the window system places them.
    for (const QRect& placed : {QRect(100, 80, 700, 502), QRect(0, 0, 300, 200)}) {
        SCOPED_TRACE(placed.x());
        QWidget main;
        main.setGeometry(placed);
        main.show();
        FakePracticeView link;
        ui::TForm2 window(link, link, &main);
        window.show();
        const QRect outer = main.frameGeometry();
        // The centre is worked out from frame geometries: for a main frame 700 wide at x 100, x =
        // 100 + (700 - window frame width) / 2. The 300 by 200 main window is smaller than this
        // window, so that formula goes negative and is clamped to 0.
        const QPoint centred(outer.left() + (outer.width() - window.frameGeometry().width()) / 2,
                             outer.top() + (outer.height() - window.frameGeometry().height()) / 2);
        // The small window at the desktop's corner would put it beyond the top left edge.
        EXPECT_EQ(window.pos(), QPoint(std::max(centred.x(), 0), std::max(centred.y(), 0)));
        // Moving, hiding and showing again must not centre the window a second time.
        window.move(5, 7);
        window.hide();
        window.show();
        EXPECT_EQ(window.pos(), QPoint(5, 7));
    }
}

TEST_F(NetworkWindow, KeysReachTheSwitch_ByItsCancelAndDefaultRoles) {
    const struct {
        const char* focus;
        Qt::Key key;
        bool onBefore;
        bool onAfter;
    } cases[] = {
        {"Edit4", Qt::Key_Escape, false, true},     {"Edit4", Qt::Key_Return, true, false},
        {"Edit3", Qt::Key_Enter, true, false},      {"CheckBox1", Qt::Key_Escape, false, true},
        {"CheckBox2", Qt::Key_Return, true, false}, {"BitBtn2", Qt::Key_Escape, false, true},
        {"Edit4", Qt::Key_Escape, true, true},      {"Edit4", Qt::Key_Return, false, false},
        {"Memo1", Qt::Key_Return, true, true},      {"Memo1", Qt::Key_Return, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.focus << " key " << c.key << " on " << c.onBefore);
        if (c.onBefore != (switchCaption() == "On")) {
            if (c.onBefore)
                switchOn();
            else
                receiverSwitch()->click();
        }
        auto* memo = control<QPlainTextEdit>("Memo1");
        const QString memoBefore = memo->toPlainText();
        // The key goes to the named control, not to the window.
        QTest::keyClick(control<QWidget>(c.focus), c.key);
        EXPECT_EQ(switchCaption(), c.onAfter ? "On" : "Off");
        if (c.focus == std::string("Memo1")) {
            EXPECT_EQ(memo->toPlainText(), memoBefore + "\n");
        }
    }
}

TEST_F(NetworkWindow, EnterOnSendSendsTheMessage_AndLeavesTheSwitchOn) {
    switchOn();
    loopback::Listener listener;
    control<QLineEdit>("Edit4")->setText("127.0.0.1");
    control<QLineEdit>("Edit5")->setText(QString::number(listener.port()));
    // Return on the focused Send button presses that button, not the switch. The untouched box
    // holds "\n", which goes out as two CRLFs.
    QTest::keyClick(control<QWidget>("BitBtn2"), Qt::Key_Return);
    EXPECT_EQ(listener.receive(), "\r\n\r\n");
    EXPECT_EQ(switchCaption(), "On");
}

TEST_F(NetworkWindow, SendsTheMessageBoxInWindows1252_WithCrLfLineBreaks) {
    const struct {
        const char* name;
        QString box;
        std::string wire;
    } cases[] = {
        {"box left untouched", "\n", "\r\n\r\n"},
        {"empty box", "", "\r\n"},
        {"two lines", "VVV\nTEST 1", "VVV\r\nTEST 1\r\n"},
        {"accents", QString::fromUtf8("d\u00e9j\u00e0 vu"), "d\xE9j\xE0 vu\r\n"},
    };
    loopback::Listener listener;
    control<QLineEdit>("Edit4")->setText("127.0.0.1");
    control<QLineEdit>("Edit5")->setText(QString::number(listener.port()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves the box as the window created it, so its initial "\n" is what gets
        // sent.
        if (c.box != "\n") control<QPlainTextEdit>("Memo1")->setPlainText(c.box);
        control<QPushButton>("BitBtn2")->click();
        EXPECT_EQ(listener.receive(), c.wire);
    }
    EXPECT_TRUE(errors.messages.empty());
}

TEST_F(NetworkWindow, ShowsTheConversionError_ForAPortThatIsNoNumber) {
    const struct {
        const char* field;
        const char* button;
    } cases[] = {{"Edit5", "BitBtn2"}, {"Edit3", "BitBtn1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        errors.messages.clear();
        control<QLineEdit>(c.field)->setText("1001x");
        control<QPushButton>(c.button)->click();
        ASSERT_EQ(errors.messages.size(), 1u);
        // Each click reports its field's text once, worded as an integer conversion error.
        EXPECT_EQ(errors.messages[0], "'1001x' is not a valid integer value");
    }
    // The switch shows On but nothing else of switching on happened.
    EXPECT_EQ(switchCaption(), "On");
    EXPECT_FALSE(control<QCheckBox>("CheckBox1")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("CheckBox2")->isChecked());
    EXPECT_FALSE(practice.colour.isValid());
    EXPECT_EQ(form->listeningPort(), 0);

    errors.messages.clear();
    receiverSwitch()->click();
    EXPECT_EQ(switchCaption(), "Off");
    // Switching off after such a failure reports nothing.
    EXPECT_TRUE(errors.messages.empty());
}

TEST_F(NetworkWindow, RefusesPortsOutside0To65535_OnBothSides_BeforeConnectingOrListening) {
    loopback::Listener listener;  // would catch a send to a wrapped port only by chance
    const struct {
        const char* text;
        const char* error;  ///< nothing for a port that is used
    } cases[] = {
        {"65536", "Port must be between 0 and 65535, not 65536"},
        {"70000", "Port must be between 0 and 65535, not 70000"},
        {"-1", "Port must be between 0 and 65535, not -1"},
        {"65535", nullptr},
    };
    control<QLineEdit>("Edit4")->setText("127.0.0.1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        errors.messages.clear();
        control<QLineEdit>("Edit5")->setText(c.text);
        control<QPushButton>("BitBtn2")->click();
        control<QLineEdit>("Edit3")->setText(c.text);
        receiverSwitch()->click();
        // Whether the receiver listened is read before the next click switches it off again.
        const bool listening = form->listeningPort() != 0;
        receiverSwitch()->click();  // Off again
        // 65535 is in range, and neither the send nor the switch may record a message for it.
        if (c.error == nullptr) {
            EXPECT_TRUE(errors.messages.empty());
            continue;
        }
        // One message comes from Send and one from the switch, both in the same words.
        ASSERT_EQ(errors.messages.size(), 2u);
        EXPECT_EQ(errors.messages[0], c.error);
        EXPECT_EQ(errors.messages[1], c.error);
        EXPECT_FALSE(listening);
    }
}

TEST_F(NetworkWindow, ShowsWhyItCannotListen_ThenSwitchesOffAndRetries) {
    auto holder = std::make_unique<loopback::Listener>();  // on 127.0.0.1, no SO_REUSEADDR
    const std::uint16_t port = holder->port();
    control<QLineEdit>("Edit3")->setText(QString::number(port));
    receiverSwitch()->click();
    // The message names the port and the system's reason.
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_EQ(errors.messages[0],
              QString("Cannot listen on port %1: Address already in use").arg(port));
    EXPECT_EQ(switchCaption(), "On");
    EXPECT_FALSE(control<QCheckBox>("CheckBox1")->isChecked());
    EXPECT_FALSE(practice.colour.isValid());
    // As after a bad number, the switch reads On but the boxes, the colour and the port are
    // untouched.
    EXPECT_EQ(form->listeningPort(), 0);

    // Switching off after a failed listen reports nothing more.
    receiverSwitch()->click();
    EXPECT_EQ(switchCaption(), "Off");
    EXPECT_EQ(errors.messages.size(), 1u);

    // Closing the holder frees the port, so the next click listens on it and receives normally.
    holder.reset();
    receiverSwitch()->click();
    EXPECT_EQ(switchCaption(), "On");
    EXPECT_EQ(errors.messages.size(), 1u);
    ASSERT_EQ(form->listeningPort(), port);
    loopback::Peer peer(port);
    peer.send("VVV\r\n");
    peer.close();
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_EQ(practice.text, "VVV");
}

}  // namespace
