/*
 * Builds the main window's controls at fixed positions, connects each control's signal to its
 * handler, and assembles the objects that play and write the practice text. The constructor's
 * order matters: the text mirror needs Memo1, the ports need the controls and the frame pacer, the
 * player needs the mirror and the ports, the step gate asks the player, and the lesson text,
 * session and training coordinator each take what was built before them. While a step runs, the
 * gate holds this window's input and timer ticks, and it defers the lessons' and the receiver's
 * text writes until the step ends. The handlers record counts, sizes and positions in state(),
 * which the player shares.
 */
#include "ui/main/TForm1.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <algorithm>
#include <functional>
#include <optional>

#include "engine/IntegerValue.h"
#include "engine/PracticeText.h"
#include "practice/PracticeTextTarget.h"
#include "toolkit/Colours.h"
#include "toolkit/Dispatch.h"
#include "toolkit/Fonts.h"
#include "toolkit/FramePacer.h"
#include "toolkit/Label.h"
#include "toolkit/LineEdit.h"
#include "toolkit/MessageBox.h"
#include "toolkit/Panel.h"
#include "toolkit/Placing.h"
#include "toolkit/StepGate.h"
#include "toolkit/TextArea.h"
#include "toolkit/Timer.h"
#include "toolkit/TrackBar.h"
#include "ui/main/MainWindowSession.h"
#include "ui/main/PracticeTextMirror.h"
#include "ui/main/SaveAsAudio.h"
#include "ui/main/TrainingWindows.h"
#include "ui/print/PrintText.h"
#include "ui/training/TrainingCoordinator.h"

namespace ui {
namespace {

// engine::lowerCp1252 also has a form for a single char, so its overloaded name cannot be passed
// as a function pointer; this wrapper gives the generators one unambiguous function.
std::string lowerCp1252Text(std::string_view cp1252) {
    return engine::lowerCp1252(cp1252);
}

/// The practice text as the generators write it; appends go in place, so a text built one
/// character at a time costs no copy of what is already there. Given a gate, a write that
/// comes during a step waits for its end; text() already reads what it will write.
class MemoTarget : public practice::PracticeTextTarget {
public:
    // Without a gate, every write reaches the text area at once; the generators that the window's
    // own buttons run use it that way.
    MemoTarget(toolkit::TextArea& memo, PracticeTextMirror& mirror,
               toolkit::StepGate* gate = nullptr)
        : m_memo(memo), m_mirror(mirror), m_gate(gate) {}
    // An empty string is the text the clear leaves, so text() reads empty while the clear is still
    // waiting.
    void clear() override {
        write([this] { m_memo.clearSilently(); }, {});
    }
    // While writes wait for the step's end, this returns the text they will leave rather than what
    // the text area shows now.
    std::string text() const override {
        return m_pending ? *m_pending : engine::toCp1252(m_memo.text());
    }
    void setText(std::string_view cp1252) override {
        write([this, text = std::string(cp1252)] { m_memo.assign(engine::fromCp1252(text)); },
              std::string(cp1252));
    }
    // The expected text is built from text(), so appends made during one step add up. For example,
    // "ab" already pending plus 'c' gives "abc" even though the text area still shows its old
    // text.
    void append(char c) override {
        // The append goes through the mirror, so its copy is extended in place and not rebuilt.
        write([this, c] { m_mirror.appendText(engine::fromCp1252(std::string_view(&c, 1))); },
              text() + c);
    }

private:
    // after is the text once action has run; m_pending holds the text after the latest queued
    // write.
    void write(std::function<void()> action, std::string after) {
        if (m_gate == nullptr) {
            action();
            return;
        }
        m_pending = std::move(after);
        // Counts the queued writes, so the expected text is dropped only after the last of them
        // has run, and not after the first.
        ++m_waiting;
        m_gate->defer([this, action = std::move(action)] {
            action();
            // Once the count reaches zero the text area holds the expected text, and text() reads
            // the text area again.
            if (--m_waiting == 0) m_pending.reset();
        });
    }

    toolkit::TextArea& m_memo;
    PracticeTextMirror& m_mirror;
    toolkit::StepGate* m_gate;
    std::optional<std::string> m_pending;  // the text once the waiting writes are done
    int m_waiting = 0;
};

using toolkit::clBlack;
using toolkit::clCream;
using toolkit::clGray;
using toolkit::clMoneyGreen;
using toolkit::clRed;
using toolkit::clWhite;
using toolkit::named;
using toolkit::place;

/// Widens a check box or radio button whose caption would be cut, away from its button: a
/// caption on the left grows to the left, so the buttons keep their edge.
void fitCaption(QAbstractButton* widget) {
    // Example: a right-to-left box at x 10 and 73 wide that needs 90 moves to x 0 (10 - 17,
    // clamped at 0); a left-to-right one keeps x 10 and grows to 90.
    const int needed = widget->sizeHint().width();
    if (needed <= widget->width()) return;
    const int left = widget->layoutDirection() == Qt::RightToLeft
                         ? std::max(0, widget->x() - (needed - widget->width()))
                         : widget->x();
    widget->setGeometry(left, widget->y(), needed, widget->height());
}

QGroupBox* groupBox(QWidget* parent, const char* name, const char* caption, int left, int top,
                    int width, int height) {
    // The box's title is also its accessible name.
    auto* box =
        place(new QGroupBox(QString::fromLatin1(caption), parent), name, left, top, width, height);
    box->setAccessibleName(box->title());
    return box;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, int left, int top) {
    // Every button is 75 x 25.
    auto* widget =
        place(new QPushButton(QString::fromLatin1(caption), parent), name, left, top, 75, 25);
    widget->setAccessibleName(widget->text());
    return widget;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption, int left, int top,
                    int width) {
    // The width is a starting value: fitCaption widens the box when the caption's text needs more
    // room.
    auto* widget =
        place(new QCheckBox(QString::fromLatin1(caption), parent), name, left, top, width, 17);
    fitCaption(widget);
    widget->setAccessibleName(widget->text());
    return widget;
}

toolkit::Label* label(QWidget* parent, const char* name, const char* caption, int left, int top) {
    // A label keeps the size its caption gives it; only its position is set.
    auto* widget = named(new toolkit::Label(QString::fromLatin1(caption), parent), name);
    widget->move(left, top);
    return widget;
}

toolkit::LineEdit* lineEdit(QWidget* parent, const char* name, const QString& text, int maxLength,
                            const QString& accessibleName, int left, int top, int width,
                            int height) {
    auto* widget = place(new toolkit::LineEdit(text, parent), name, left, top, width, height);
    // A maxLength of 0 leaves Qt's default limit in place.
    if (maxLength > 0) widget->setMaxLength(maxLength);
    widget->setAccessibleName(accessibleName);
    return widget;
}

// Only the Base role changes: the colour behind an edit's text, and not the window's own colour.
void setBase(QWidget* widget, const QColor& colour) {
    QPalette colours = widget->palette();
    colours.setColor(QPalette::Base, colour);
    widget->setPalette(colours);
}

QRadioButton* radioButton(QWidget* parent, const char* name, const char* caption, int left, int top,
                          int width) {
    auto* widget =
        place(new QRadioButton(QString::fromLatin1(caption), parent), name, left, top, width, 17);
    // The caption stands to the left of the button.
    widget->setLayoutDirection(Qt::RightToLeft);
    fitCaption(widget);
    widget->setAccessibleName(widget->text());
    return widget;
}

}  // namespace

// parent is usually null, which makes this a top-level window. sound and speech must outlive the
// window, because the player and the session hold references to them.
TForm1::TForm1(audio::SoundOutput& sound, audio::Speech& speech, QWidget* parent)
    : QMainWindow(parent), m_sound(sound), m_speech(speech) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Dravelkine    2.03"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The menu bar later resets its own font, so this size applies only to the controls.
    setFont(toolkit::windowFont(11));
    createControls();
    // The mirror needs Memo1, so it can only be built once createControls has run.
    m_practiceText = std::make_unique<PracticeTextMirror>(*Memo1);
    setTabOrder();
    wireHandlers();
    setKeyboardShortcuts();
    // Client area 700 x 502 under the menu bar; the user can neither resize nor maximise.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // With the fixed-size constraint, adjustSize fits the window to the client area plus the menu
    // bar; the window is then centred on the screen's available area.
    adjustSize();
    if (const QScreen* desktop = screen()) {
        move(desktop->availableGeometry().center() - rect().center());
    }
    Memo1->setFocus();
    // Received messages can change the practice text and its counter thousands of times a
    // second; painting each change would cap the receive rate.
    m_framePacer = new toolkit::FramePacer(this);
    // The ports take the controls by role, in the order of the Controls struct; a control in the
    // wrong place here would be read in the wrong role.
    m_ports = std::make_unique<MainWindowPorts>(MainWindowPorts::Controls{
        this,         m_framePacer, Memo1,     Edit1,     Edit2,     Edit3,     Edit8,
        RadioButton1, RadioButton2, TrackBar1, CheckBox1, CheckBox3, CheckBox4, CheckBox5,
        Edit5,        Edit6,        Panel2,    Timer1,    Timer2,    Timer3});
    // The ports serve as settings, monitor, step timers and sounder UI, so the same object is
    // passed in each of those slots. m_band is read by the player as it starts.
    m_player = std::make_unique<audio::Player>(audio::Player::Ports{
        *m_practiceText, *m_ports, *m_ports, m_ports.get(), m_sound, m_speech, *m_ports, &m_band});
    // The window and "Network QSO" see each step run whole, as if it blocked them.
    m_stepGate = std::make_unique<toolkit::StepGate>(toolkit::StepGate::Steps{
        [this] { return m_player->stepRunning(); },
        [this](std::function<void()> action) { m_player->whenStepEnds(std::move(action)); },
        [this] { return m_player->nextTickDueNs(); }});
    // Clicks and keys in this window wait until the running step ends.
    m_stepGate->holdInputOf(this);
    // Timer1 drives the next step, so it gets its own hold, based on when the player expects its
    // next tick (nextTickDueNs).
    m_stepGate->holdNextStepTicksOf(*Timer1);
    for (toolkit::Timer* timer : {Timer2, Timer3, Timer4}) m_stepGate->holdTicksOf(*timer);
    // Lesson writes made during a step wait for its end; the generators behind this window's own
    // buttons build their targets without a gate.
    m_lessonText = std::make_unique<MemoTarget>(*Memo1, *m_practiceText, m_stepGate.get());
    m_session = std::make_unique<MainWindowSession>(MainWindowSession::Parts{
        Edit1, Edit2, Edit3, CheckBox1, m_ports.get(), &m_sound, &m_speech, m_lessonText.get(),
        m_player.get(), [this] { showRunning(); }, &m_band, m_stepGate.get()});
    // The training coordinator and its windows are built last, because they use the session and
    // everything behind it.
    m_training = std::make_unique<TrainingCoordinator>(*m_session, this);
    addTrainingWindows(*m_training, *Training1);
    // FormCreate runs only once every member exists, so the handlers that its changes could set
    // off find what they use.
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::createControls() {
    // The client area has a fixed size of 700 x 502; every control below is placed at absolute
    // coordinates inside it or inside its group boxes.
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(700, 502);
    setCentralWidget(client);

    Memo1 = place(new toolkit::TextArea(client), "Memo1", 10, 16, 680, 193);
    Memo1->setFont(toolkit::windowFont(13));
    Memo1->setAccessibleName(QStringLiteral("Practice text"));

    GroupBox2 = groupBox(client, "GroupBox2", "Control", 10, 220, 185, 263);
    Button1 = button(GroupBox2, "Button1", "Run", 10, 24);
    // Run stays disabled until Memo1Change sees text; Reset disables it again.
    Button1->setEnabled(false);
    Button4 = button(GroupBox2, "Button4", "Pause", 98, 24);
    Button6 = button(GroupBox2, "Button6", "Reset", 98, 64);
    CheckBox1 = checkBox(GroupBox2, "CheckBox1", "Hide text when running", 10, 110, 146);
    CheckBox3 = checkBox(GroupBox2, "CheckBox3", "Repeat ", 10, 170, 97);
    CheckBox2 = checkBox(GroupBox2, "CheckBox2", "Hide character feedback", 10, 140, 151);
    // Panel1 is the 3-pixel-high run strip. It has the button colour while idle, turns red when
    // playback starts, and goes back to cream through Timer2.
    Panel1 = place(new toolkit::Panel(GroupBox2), "Panel1", 10, 48, 75, 3);
    Panel1->setFrameStyle(QFrame::NoFrame);
    Panel1->setColour(palette().color(QPalette::Button));
    Panel1->setAccessibleName(QStringLiteral("Playback running"));
    Button9 = button(GroupBox2, "Button9", "Stop", 10, 64);
    CheckBox4 = checkBox(GroupBox2, "CheckBox4", "Voice (read first)", 10, 200, 97);
    CheckBox5 = checkBox(GroupBox2, "CheckBox5", "Voice ", 10, 230, 63);

    GroupBox3 = groupBox(client, "GroupBox3", "Monitor", 206, 220, 132, 166);
    // Panel2 shows the character being played, in black on cream; CheckBox2 greys it out.
    Panel2 = place(new toolkit::Panel(GroupBox3), "Panel2", 16, 16, 97, 41);
    Panel2->setFont(toolkit::windowFont(32));
    Panel2->setColour(clCream);
    QPalette panelText = Panel2->palette();
    panelText.setColor(QPalette::WindowText, clBlack);
    Panel2->setPalette(panelText);
    Panel2->setAccessibleName(QStringLiteral("Character"));
    Edit5 = lineEdit(GroupBox3, "Edit5", QString(), 0, QStringLiteral("Character count"), 16, 72,
                     97, 24);
    // The count field is read-only; the position field stays editable.
    Edit5->setReadOnly(true);
    Edit5->setFont(toolkit::narrowFont(13));
    setBase(Edit5, clMoneyGreen);
    Edit6 = lineEdit(GroupBox3, "Edit6", QString(), 0, QStringLiteral("Reading position"), 16, 112,
                     97, 24);
    Edit6->setFont(toolkit::narrowFont(13));
    setBase(Edit6, clMoneyGreen);

    GroupBox4 = groupBox(client, "GroupBox4", "Speed and Tone", 350, 220, 147, 166);
    Label1 = label(GroupBox4, "Label1", "Tone  HZ :", 5, 24);
    Label2 = label(GroupBox4, "Label2", "Speed  (wpm) :", 5, 60);
    Label3 = label(GroupBox4, "Label3", "Spacing (wpm) :", 5, 95);
    // Maximum lengths: 4 digits for the tone (Edit1Change clamps values above 5000), 2 for the
    // speed and 3 for the spacing.
    Edit1 = lineEdit(GroupBox4, "Edit1", QStringLiteral("750"), 4, Label1->text(), 90, 20, 34, 24);
    Edit2 = lineEdit(GroupBox4, "Edit2", QStringLiteral("12"), 2, Label2->text(), 90, 55, 34, 24);
    Edit3 = lineEdit(GroupBox4, "Edit3", QStringLiteral("12"), 3, Label3->text(), 90, 90, 34, 24);
    for (auto* field : {Edit1, Edit2, Edit3}) field->setFont(toolkit::narrowFont(13));
    // A buddy ties each label to its field, for keyboard access and screen readers.
    Label1->setBuddy(Edit1);
    Label2->setBuddy(Edit2);
    Label3->setBuddy(Edit3);

    GroupBox1 = groupBox(client, "GroupBox1", "Random", 505, 220, 108, 265);
    Button2 = button(GroupBox1, "Button2", "a - z", 16, 24);
    Button3 = button(GroupBox1, "Button3", "1 - 9", 16, 64);
    Button5 = button(GroupBox1, "Button5", "a - z and 1-9", 16, 104);
    Button7 = button(GroupBox1, "Button7", "Mix", 16, 144);
    Label5 = label(GroupBox1, "Label5", "Block :", 17, 228);
    // Edit7 is the group size, read only when the field is left.
    Edit7 = lineEdit(GroupBox1, "Edit7", QStringLiteral("5"), 2, Label5->text(), 56, 224, 25, 21);
    Label5->setBuddy(Edit7);

    GroupBox5 = groupBox(client, "GroupBox5", "Fill in with char", 344, 390, 153, 93);
    // Edit4 is the set of characters to fill in with; Label4 beside it shows how many characters
    // that set holds.
    Edit4 = lineEdit(GroupBox5, "Edit4", QString(), 0, GroupBox5->title(), 10, 22, 132, 21);
    Button8 = button(GroupBox5, "Button8", "Fill in", 8, 56);
    Label4 = label(GroupBox5, "Label4", "0", 104, 64);
    Label4->setAccessibleName(QStringLiteral("Characters in the set"));

    GroupBox6 = groupBox(client, "GroupBox6", "Device", 205, 390, 133, 93);
    RadioButton1 = radioButton(GroupBox6, "RadioButton1", "SoundCard", 10, 24, 73);
    RadioButton1->setChecked(true);
    // The two buttons end at the same right edge (10 + 73 = 3 + 80 = 83), and because each caption
    // stands on the left, their round buttons line up.
    RadioButton2 = radioButton(GroupBox6, "RadioButton2", "PCspeaker", 3, 47, 80);

    GroupBox7 = groupBox(client, "GroupBox7", "Volume", 621, 221, 68, 166);
    // Position 0 stands at the top and is the loudest.
    TrackBar1 = place(new toolkit::TrackBar(GroupBox7), "TrackBar1", 23, 20, 22, 141);
    TrackBar1->setRange(0, 127);
    TrackBar1->setSingleStep(1);
    TrackBar1->setPageStep(2);
    TrackBar1->setTickPosition(QSlider::TicksRight);
    // A tick interval of 127 on a range of 0 to 127 puts ticks only at the two ends.
    TrackBar1->setTickInterval(127);
    // Start position 120: the ports turn it into amplitude 127 - 120 = 7, the same value
    // FormCreate stores.
    TrackBar1->setValue(120);
    TrackBar1->setAccessibleName(GroupBox7->title());
    TrackBar1->setAccessibleDescription(QStringLiteral("Top is loudest"));

    GroupBox8 = groupBox(client, "GroupBox8", "Tone Quality ", 619, 393, 70, 93);
    Edit8 =
        lineEdit(GroupBox8, "Edit8", QStringLiteral("3000"), 5, GroupBox8->title(), 10, 50, 50, 21);
    Edit8->setToolTip(QStringLiteral("Sampling frequency 3000 to 99999"));

    MainMenu1 = named(new QMenuBar(this), "MainMenu1");
    // An empty QFont gives the menu bar the application's default font instead of the window's
    // enlarged one.
    MainMenu1->setFont(QFont());
    setMenuBar(MainMenu1);
    help1 = named(MainMenu1->addMenu(QStringLiteral("&File")), "help1");
    Print1 = named(help1->addAction(QStringLiteral("Print")), "Print1");
    SaveAsAudio1 = named(help1->addAction(QStringLiteral("Save as audio...")), "SaveAsAudio1");
    R1 = named(MainMenu1->addMenu(QStringLiteral("&Random")), "R1");
    azwith1 = named(R1->addAction(QStringLiteral("a-z with aoa")), "azwith1");
    Mixofall1 = named(R1->addAction(QStringLiteral("Mix of all + aoa")), "Mixofall1");
    ools1 = named(MainMenu1->addAction(QStringLiteral("&Network")), "ools1");
    Training1 = named(MainMenu1->addMenu(QStringLiteral("&Training")), "Training1");
    Help2 = named(MainMenu1->addMenu(QStringLiteral("&Help")), "Help2");
    AboutDravelkine1 =
        named(Help2->addAction(QStringLiteral("About Dravelkine")), "AboutDravelkine1");

    // All four timers are named so they can be found by their object names; MainWindowSession
    // looks up Timer4 this way to cancel auto-play.
    Timer1 = named(new toolkit::Timer(this, 30), "Timer1");
    Timer2 = named(new toolkit::Timer(this, 30), "Timer2");
    Timer3 = named(new toolkit::Timer(this, 60), "Timer3");
    Timer4 = named(new toolkit::Timer(this, 1000), "Timer4");
}

void TForm1::setTabOrder() {
    // The window's tab order: the text, then each group box in its own order.
    toolkit::chainTabs({
        Memo1,                                                                   // 0
        Button2,      Button3,      Button7,   Button5,   Edit7,                 // 1 "Random"
        Button1,      Button4,      Button6,   CheckBox1, CheckBox3, CheckBox2,  // 2 "Control"
        Button9,      CheckBox4,    CheckBox5,                                   //
        Edit5,        Edit6,                                                     // 3 "Monitor"
        Edit1,        Edit2,        Edit3,  // 4 "Speed and Tone"
        Edit4,        Button8,              // 5 "Fill in with char"
        RadioButton1, RadioButton2,         // 6 "Device"
        TrackBar1,                          // 7 "Volume"
        Edit8,                              // 8 "Tone Quality "
    });
}

void TForm1::wireHandlers() {
    using toolkit::connectHandler;
    // Memo1's handler runs for text changes that notify; clearSilently does not trigger it, so
    // callers of a silent clear update the count themselves.
    connectHandler(Memo1, &QPlainTextEdit::textChanged, this, [this] { Memo1Change(); });
    connectHandler(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connectHandler(Edit2, &QLineEdit::textChanged, this, [this] { Edit2Change(); });
    // Edit8 is checked only when the field is left: if it were checked on each change, typing
    // "3500" would be cut short at its first digit, since 3 is below 3000 and would be replaced
    // with 3000.
    connectHandler(Edit8, &toolkit::LineEdit::exited, this, [this] { Edit8Exit(); });
    connectHandler(CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2Click(); });

    connectHandler(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connectHandler(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connectHandler(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });
    connectHandler(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
    connectHandler(Timer1, &toolkit::Timer::fired, this, [this] { Timer1Timer(); });
    connectHandler(Timer2, &toolkit::Timer::fired, this, [this] { Timer2Timer(); });
    connectHandler(Timer3, &toolkit::Timer::fired, this, [this] { Timer3Timer(); });
    connectHandler(Timer4, &toolkit::Timer::fired, this, [this] { Timer4Timer(); });

    connectHandler(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
    // Only the button that becomes selected runs its handler.
    connectHandler(RadioButton1, &QRadioButton::toggled, this, [this] {
        if (RadioButton1->isChecked()) RadioButton1Click();
    });
    connectHandler(RadioButton2, &QRadioButton::toggled, this, [this] {
        if (RadioButton2->isChecked()) RadioButton2Click();
    });

    connectHandler(ools1, &QAction::triggered, this, [this] { ools1Click(); });
    connectHandler(AboutDravelkine1, &QAction::triggered, this,
                   [this] { AboutDravelkine1Click(); });
    connectHandler(Print1, &QAction::triggered, this, [this] { Print1Click(); });
    connectHandler(SaveAsAudio1, &QAction::triggered, this, [this] { SaveAsAudio1Click(); });

    connectHandler(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connectHandler(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connectHandler(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connectHandler(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
    connectHandler(azwith1, &QAction::triggered, this, [this] { azwith1Click(); });
    connectHandler(Mixofall1, &QAction::triggered, this, [this] { Mixofall1Click(); });
    connectHandler(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
    connectHandler(Edit4, &QLineEdit::textChanged, this, [this] { Edit4Change(); });
    // Edit7 is also read only when left, so the group size changes once the whole number has been
    // typed.
    connectHandler(Edit7, &toolkit::LineEdit::exited, this, [this] { Edit7Exit(); });
}

void TForm1::setKeyboardShortcuts() {
    // A key clicks its button, so it does nothing while the button is disabled. It works in
    // every window of the program (the learner types in "Copy check" while it plays), but
    // not while a modal box waits for an answer.
    const std::pair<QPushButton*, Qt::Key> keys[] = {
        {Button1, Qt::Key_F5}, {Button4, Qt::Key_F6}, {Button9, Qt::Key_F7}};
    for (const auto& [button, key] : keys) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setObjectName(button->objectName() + QStringLiteral("Key"));
        // As an application shortcut, the key also works while another window of the program has
        // the focus.
        shortcut->setContext(Qt::ApplicationShortcut);
        QPushButton* clicked = button;  // clang 14 cannot capture a structured binding
        // The button is the connection's context object, so the connection ends when the button is
        // destroyed.
        connect(shortcut, &QShortcut::activated, clicked, [clicked] {
            if (QApplication::activeModalWidget() == nullptr) clicked->click();
        });
    }
}

// window and options may be null. With null options, Memo1Change skips the hide-text and auto-play
// rules for received text.
void TForm1::attachNetworkWindow(QWidget* window, const net::ReceivedTextOptions* options) {
    m_networkWindow = window;
    m_receivedTextOptions = options;
    // The network window's input is held during a step too, as this window's is.
    if (window != nullptr) m_stepGate->holdInputOf(window);
}

// --- the window's own handlers

void TForm1::FormCreate() {
    state().Running = true;
    state().TextLength = 0;
    Memo1->clearSilently();
    state().GroupSize = 5;
    // 7 matches the slider's start position of 120 (127 - 120), so the stored amplitude agrees
    // with the slider before it is ever moved.
    state().Settings.amplitude = 7;
}

void TForm1::Memo1Change() {
    state().TextLength = Memo1->length();
    Edit5->assign(QStringLiteral("Char: %1").arg(state().TextLength));
    // Run is only ever enabled here; an empty text does not disable it again, only Reset does.
    if (state().TextLength > 0) Button1->setEnabled(true);
    m_training->practiceTextChanged();
    if (m_receivedTextOptions == nullptr) return;
    // The text turns white to hide a received message; Timer2Timer turns it black again.
    if (m_receivedTextOptions->hideMessageText()) Memo1->setTextColour(clWhite);
    // Timer4 stops itself on its first tick and then starts playback, giving a one-shot delay
    // after received text.
    if (m_receivedTextOptions->autoPlayOn()) Timer4->setEnabled(true);
}

void TForm1::Edit1Change() {
    // Values above 5000 are clamped as they are typed; smaller values are left as they are.
    if (engine::integerValue(Edit1->text().toStdString()) > 5000) {
        Edit1->assign(QStringLiteral("5000"));
    }
}

void TForm1::Edit2Change() {
    // Every change of the speed overwrites the spacing with the same text, so the spacing can
    // differ from the speed only when it is edited after the speed.
    Edit3->assign(Edit2->text());
}

void TForm1::Edit8Exit() {
    if (engine::integerValue(Edit8->text().toStdString()) < 3000) {
        Edit8->assign(QStringLiteral("3000"));
    }
}

void TForm1::CheckBox2Click() {
    Panel2->setColour(CheckBox2->isChecked() ? clGray : clCream);
    // The caption stays visible on grey; a screen reader must not give it away either.
    Panel2->setCaptionReadable(!CheckBox2->isChecked());
}

void TForm1::AboutDravelkine1Click() {
    toolkit::showMessage(
        QStringLiteral("Dravelkine 2.03\n\nA trainer for receiving Morse code: type or generate "
                       "a practice text, press Run and copy what you hear."));
}

void TForm1::ools1Click() {
    // Does nothing when no network window is attached, or when it is already visible.
    if (m_networkWindow != nullptr && !m_networkWindow->isVisible()) m_networkWindow->show();
}

void TForm1::Print1Click() {
    PrintText(*Memo1, this);
}

void TForm1::SaveAsAudio1Click() {
    // The ports act as the settings source, so the file uses the same fields and rules as a
    // playback. m_speechSamples may be null; voice then fails, and the other output still works.
    saveAsAudio(engine::toCp1252(Memo1->text()), *m_ports, m_band, m_speechSamples, this);
}

// --- practice text generators

void TForm1::Button2Click() {
    generate(practice::Generator::AToZ);
}

void TForm1::Button3Click() {
    generate(practice::Generator::Digits);
}

void TForm1::Button5Click() {
    generate(practice::Generator::AToZAndDigits);
}

void TForm1::Button7Click() {
    generate(practice::Generator::Mix);
}

void TForm1::azwith1Click() {
    generate(practice::Generator::AToZWithAoa);
}

void TForm1::Mixofall1Click() {
    generate(practice::Generator::MixOfAllWithAoa);
}

void TForm1::Button8Click() {
    // This target has no gate, so the fill-in writes straight into Memo1.
    MemoTarget target(*Memo1, *m_practiceText);
    practice::runFillIn(engine::toCp1252(Edit4->text()), state().GroupSize, target);
}

void TForm1::Edit4Change() {
    // The length is counted in Windows-1252 bytes, one per character that converts.
    state().FillSetLength = static_cast<std::int32_t>(engine::toCp1252(Edit4->text()).size());
    Label4->setCaption(QString::number(state().FillSetLength));
}

void TForm1::Edit7Exit() {
    // The group size follows the integer rules of the other fields and is used by both the fill-in
    // and the random generators.
    state().GroupSize = engine::integerValue(Edit7->text().toStdString());
}

void TForm1::generate(practice::Generator generator) {
    MemoTarget target(*Memo1, *m_practiceText);
    practice::runRandomGenerator(generator, state().GroupSize, target, &lowerCp1252Text);
}

// --- playback control

void TForm1::Button1Click() {
    // The run strip and the character count are updated before the player starts.
    showRunning();
    m_player->start();
}

void TForm1::showRunning() {
    Panel1->setColour(clRed);
    state().TextLength = Memo1->length();
    Edit5->assign(QStringLiteral("Char: %1").arg(state().TextLength));
}

void TForm1::Button4Click() {
    m_player->pause();
}

void TForm1::Button9Click() {
    m_player->stop();
}

void TForm1::Button6Click() {
    // Halts as "Pause" does, the band around the tones with it.
    m_player->pause();
    // Position 0 marks that no character has been read yet.
    state().Position = 0;
    Timer1->setEnabled(false);
    // The silent clear does not trigger Memo1Change, so the training windows are told about the
    // change on the next line.
    Memo1->clearSilently();
    m_training->practiceTextChanged();
    m_ports->setCountText(" ");
    m_ports->setPositionText(" ");
    m_ports->setSettingsEnabled(true);
    Button1->setEnabled(false);
    // Timer2 restores the panels' colours and the text colour on its next tick, then stops itself.
    Timer2->setEnabled(true);
}

void TForm1::Timer1Timer() {
    m_player->nextTick();
}

void TForm1::Timer2Timer() {
    Panel1->setColour(clCream);
    Panel2->setColour(clCream);
    Panel2->setCaption(QStringLiteral(" "));
    // Disabling itself makes Timer2 a one-shot timer; Reset and the player arm it again.
    Timer2->setEnabled(false);
    Memo1->setTextColour(clBlack);
}

void TForm1::Timer3Timer() {
    Panel1->setColour(clRed);
    // The strip turns red before each repeat, because Timer2 may have turned it cream since the
    // last one.
    m_player->repeatTick();
}

void TForm1::Timer4Timer() {
    Timer4->setEnabled(false);
    // Position 1 starts the auto-played text from its first character.
    state().Position = 1;
    Panel1->setColour(clRed);
    state().TextLength = Memo1->length();
    Edit5->assign(QStringLiteral("Charachters: %1").arg(state().TextLength));
    m_player->start();
}

// --- element sounder and output device

void TForm1::TrackBar1Change() {
    // Worked example: slider position 0 (top) gives amplitude 127, the loudest; 127 (bottom) gives
    // 0.
    state().Settings.amplitude = static_cast<std::uint8_t>(m_ports->amplitude());
}

void TForm1::RadioButton1Click() {
    TrackBar1->setEnabled(true);
    TrackBar1->setVisible(true);
}

void TForm1::RadioButton2Click() {
    // The slider is hidden while the PC speaker is selected; RadioButton1Click shows it again.
    TrackBar1->setEnabled(false);
    TrackBar1->setVisible(false);
}

// --- the practice text, for the keying routines and the network receiver

void TForm1::appendPracticeText(const QString& text) {
    // Applied at once through the mirror, which extends its copy in place instead of rebuilding
    // it.
    m_practiceText->appendText(text);
}

// The receiver's changes wait for the end of a step, as the blocked event loop made them.
void TForm1::clearPracticeText() {
    // clearSilently raises no change notification; the mirror sees the clear as a change of length
    // at its next read.
    m_stepGate->defer([this] { Memo1->clearSilently(); });
}

void TForm1::appendPracticeLine(const std::string& line) {
    // The line arrives in Windows-1252 and is converted, then ended with a line feed, when the
    // step is over.
    m_stepGate->defer(
        [this, line] { m_practiceText->appendText(engine::fromCp1252(line) + QLatin1Char('\n')); });
}

void TForm1::dropFinalLineBreak() {
    m_stepGate->defer([this] { Memo1->dropFinalLineBreak(); });
}

void TForm1::setPracticeTextColour(const QColor& colour) {
    // The colour is applied at once, not deferred until the step ends.
    Memo1->setTextColour(colour);
}

QString TForm1::quitWarning() {
    // Returns an empty warning while the training coordinator does not exist.
    return m_training ? m_training->quitWarning() : QString();
}

}  // namespace ui
