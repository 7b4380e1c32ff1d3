#pragma once

#include <QMainWindow>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/Player.h"
#include "audio/output/SpeechSamples.h"
#include "engine/SenderState.h"
#include "net/MainWindowLink.h"
#include "practice/Generators.h"
#include "ui/main/MainWindowPorts.h"
#include "ui/network/PracticeTextColour.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;

// The other toolkit controls are declared by MainWindowPorts.h.
namespace toolkit {
class Label;
class StepGate;
}  // namespace toolkit

namespace ui {

class MainWindowSession;
class PracticeTextMirror;
class TrainingCoordinator;

/// The main window: practice text, playback buttons, settings, monitor, device and volume.
/// Owns the process's Player, whose steps read the window's settings and drive its monitor and
/// timers (MainWindowPorts); its sound goes over sound and speech, both owned by the caller and
/// outliving the window. Owns the training windows' coordinator, whose practice session it is
/// (MainWindowSession). UI thread only.
class TForm1 : public QMainWindow, public net::PracticeTextLink, public PracticeTextColour {
    Q_OBJECT
public:
    TForm1(audio::SoundOutput& sound, audio::Speech& speech, QWidget* parent = nullptr);
    ~TForm1() override;

    /// The keying state of the process.
    engine::SenderState& senderState() { return m_player->state(); }

    /// The training windows' warning for the moment the program quits (see
    /// TrainingCoordinator::quitWarning); empty when there is none.
    QString quitWarning();

    /// The playback of the practice text.
    audio::Player& player() { return *m_player; }

    /// The network window that "Network" shows, and the options its receiver sets for a
    /// changed practice text. Both are owned by the caller; nullptr detaches.
    void attachNetworkWindow(QWidget* window, const net::ReceivedTextOptions* options);

    /// The speech that "Save as audio..." places in a file (owned by the caller; nullptr: none).
    void setSpeechSamples(audio::SpeechSamples* speech) { m_speechSamples = speech; }

    /// Appends text (UTF-16, "\n" line breaks) to the practice text: one change notification.
    void appendPracticeText(const QString& text);

    // net::PracticeTextLink
    void clearPracticeText() override;
    void appendPracticeLine(const std::string& line) override;
    void dropFinalLineBreak() override;

    // PracticeTextColour
    void setPracticeTextColour(const QColor& colour) override;

private:
    void createControls();
    void setTabOrder();
    void wireHandlers();
    /// F5, F6 and F7 for "Run", "Pause" and "Stop".
    void setKeyboardShortcuts();

    void FormCreate();
    void Memo1Change();
    void Edit1Change();
    void Edit2Change();
    void Edit8Exit();
    void CheckBox2Click();
    void AboutDravelkine1Click();
    void ools1Click();
    void Print1Click();
    void SaveAsAudio1Click();

    void Button2Click();
    void Button3Click();
    void Button5Click();
    void Button7Click();
    void azwith1Click();
    void Mixofall1Click();
    void Button8Click();
    void Edit4Change();
    void Edit7Exit();
    /// Replaces the practice text with groups from generator, GroupSize characters each.
    void generate(practice::Generator generator);

    void Button1Click();
    /// What "Run" shows as it starts: Panel1 red, the character count.
    void showRunning();
    void Button4Click();
    void Button9Click();
    void Button6Click();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void Timer4Timer();

    void TrackBar1Change();
    void RadioButton1Click();
    void RadioButton2Click();

    engine::SenderState& state() { return m_player->state(); }

    audio::SoundOutput& m_sound;
    audio::Speech& m_speech;
    std::unique_ptr<MainWindowPorts> m_ports;  ///< the controls as the player's ports
    audio::BandSettings m_band;
    std::unique_ptr<audio::Player> m_player;
    /// Holds this window's and the network window's input and timers during a step.
    std::unique_ptr<toolkit::StepGate> m_stepGate;
    std::unique_ptr<PracticeTextMirror> m_practiceText;  ///< Memo1 as the keying reads it
    QWidget* m_networkWindow = nullptr;
    const net::ReceivedTextOptions* m_receivedTextOptions = nullptr;
    std::unique_ptr<practice::PracticeTextTarget> m_lessonText;  ///< Memo1 for the windows
    std::unique_ptr<MainWindowSession> m_session;  ///< the window as the training windows see it
    /// The training windows and their history; goes before the player and session it uses.
    std::unique_ptr<TrainingCoordinator> m_training;
    audio::SpeechSamples* m_speechSamples = nullptr;

    toolkit::TextArea* Memo1;  ///< the practice text

    QGroupBox* GroupBox2;    ///< "Control"
    QPushButton* Button1;    ///< "Run": starts or resumes the playback
    QPushButton* Button4;    ///< "Pause": halts after the current character
    QPushButton* Button6;    ///< "Reset": clears the text and rewinds
    QCheckBox* CheckBox1;    ///< "Hide text when running"
    QCheckBox* CheckBox3;    ///< "Repeat ": restarts the text at its end
    QCheckBox* CheckBox2;    ///< "Hide character feedback": greys the character display
    toolkit::Panel* Panel1;  ///< strip under "Run": red while a playback runs
    QPushButton* Button9;    ///< "Stop": halts and rewinds to the first character
    QCheckBox* CheckBox4;    ///< "Voice (read first)": speaks each character before keying it
    QCheckBox* CheckBox5;    ///< "Voice ": speaks each character after keying it

    QGroupBox* GroupBox3;      ///< "Monitor"
    toolkit::Panel* Panel2;    ///< the character being sent
    toolkit::LineEdit* Edit5;  ///< character count
    toolkit::LineEdit* Edit6;  ///< reading position

    QGroupBox* GroupBox4;      ///< "Speed and Tone"
    toolkit::Label* Label1;    ///< "Tone  HZ :"
    toolkit::Label* Label2;    ///< "Speed  (wpm) :"
    toolkit::Label* Label3;    ///< "Spacing (wpm) :"
    toolkit::LineEdit* Edit1;  ///< tone frequency [Hz], at most 5000
    toolkit::LineEdit* Edit2;  ///< speed [words per minute]; copied into Edit3 on change
    toolkit::LineEdit* Edit3;  ///< spacing [words per minute]

    QGroupBox* GroupBox1;      ///< "Random"
    QPushButton* Button2;      ///< "a - z": random letter groups
    QPushButton* Button3;      ///< "1 - 9": random digit groups
    QPushButton* Button5;      ///< "a - z and 1-9": random letter and digit groups
    QPushButton* Button7;      ///< "Mix": random groups of every character
    toolkit::Label* Label5;    ///< "Block :"
    toolkit::LineEdit* Edit7;  ///< characters per random group

    QGroupBox* GroupBox5;      ///< "Fill in with char"
    toolkit::LineEdit* Edit4;  ///< the fill-in character set
    QPushButton* Button8;      ///< "Fill in": groups drawn from Edit4
    toolkit::Label* Label4;    ///< characters in the fill-in set

    QGroupBox* GroupBox6;        ///< "Device"
    QRadioButton* RadioButton1;  ///< "SoundCard": elements are synthesised tones
    QRadioButton* RadioButton2;  ///< "PCspeaker": elements are beeps

    QGroupBox* GroupBox7;  ///< "Volume"
    toolkit::TrackBar*
        TrackBar1;  ///< volume, upside down: top loudest (Amplitude = 127 - position)

    QGroupBox* GroupBox8;      ///< "Tone Quality "
    toolkit::LineEdit* Edit8;  ///< sampling rate of the tones [samples/s], at least 3000

    QMenuBar* MainMenu1;
    QMenu* help1;               ///< "File"
    QAction* Print1;            ///< "Print"
    QAction* SaveAsAudio1;      ///< "Save as audio...": keys the practice text into a file
    QMenu* R1;                  ///< "Random"
    QAction* azwith1;           ///< "a-z with aoa"
    QAction* Mixofall1;         ///< "Mix of all + aoa"
    QAction* ools1;             ///< "Network": shows the network window
    QMenu* Training1;           ///< "Training": one entry per training window
    QMenu* Help2;               ///< "Help"
    QAction* AboutDravelkine1;  ///< "About Dravelkine"

    toolkit::Timer* Timer1;  ///< sends the next character
    toolkit::Timer* Timer2;  ///< restores the displays after the end
    toolkit::Timer* Timer3;  ///< restarts the text for "Repeat "
    toolkit::Timer* Timer4;  ///< starts a received text (auto-play)

    toolkit::FramePacer* m_framePacer = nullptr;  ///< paints at most once per frame
};

}  // namespace ui
