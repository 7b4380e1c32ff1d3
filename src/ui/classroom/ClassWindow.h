#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "net/classmode/ClassClient.h"
#include "net/classmode/ClassRoster.h"
#include "training/CheckStore.h"

class QChartView;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace ui {

class TrainingCoordinator;

/// The "Class" window, in one of two roles. An instructor connects to the class's broker,
/// sends a text to the class and follows each learner's presence and scored copies, with the
/// class's weak characters charted. A learner connects with his display name; each text of
/// the instructor starts as a Koch lesson does (practice text, hidden, "Copy check", playback a
/// second later) and his check is published to the instructor and kept in his history with
/// the class. Passwords are asked each time and never saved; the other fields are kept in the
/// program's settings. Not modal. UI thread only.
class ClassWindow : public QWidget {
public:
    /// Its name among the training windows, and its objectName.
    static constexpr const char* kWindowName = "ClassWindow";
    /// The pause between a received text and its playback [ms].
    static constexpr int kStartDelayMs = 1000;

    enum class Role { Instructor, Learner };

    /// training: its session, history and copy check window; not owned, must outlive this
    /// window.
    explicit ClassWindow(TrainingCoordinator& training, QWidget* parent = nullptr);
    ~ClassWindow() override;

    /// "Connect": checks the fields and starts connecting in the chosen role; the outcome is
    /// shown in the status line.
    void connectToClass();
    /// "Disconnect".
    void disconnectFromClass();
    /// Whether the broker has accepted the connection and it holds.
    bool isConnected() const;

    /// "Take from main window": the main window's practice text into the class's text.
    void takePracticeText();
    /// "Send to class".
    void sendToClass();
    /// "Export CSV...": every result received, one row per learner and text.
    void exportCsv();
    /// Asks for the file "Export CSV..." writes; a file dialog unless replaced (tests).
    void setExportPathPrompt(std::function<QString()> prompt) {
        m_exportPathPrompt = std::move(prompt);
    }

    /// How long a connection may take to come up [ms]; 5 s unless set (tests).
    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }

    /// What the instructor has received so far.
    const net::classmode::ClassRoster& roster() const { return m_roster; }

private:
    Role role() const;
    void showRole();
    /// The window's height for its role, its width kept once it has one.
    void fitToRole();
    void saveFields();
    void showStatus(const QString& text);
    void dropClient();
    void linkUp(net::classmode::MqttLink& link, const QString& where);
    void startText(const net::classmode::ClassText& text);
    void publishCheck(const training::CheckEntry& entry);
    void showRoster();
    void showWeakCharacters();

    QComboBox* m_role;           ///< "Role:": instructor or learner
    QLineEdit* m_address;        ///< "Broker address:" host[:port]
    QLineEdit* m_className;      ///< "Class name:"
    QLabel* m_passwordLabel;     ///< names the password of the role
    QLineEdit* m_password;       ///< never saved
    QLabel* m_displayNameLabel;  ///< shown for a learner
    QLineEdit* m_displayName;    ///< "Display name:" (learner)
    QPushButton* m_connect;      ///< "Connect"
    QPushButton* m_disconnect;   ///< "Disconnect"
    QLabel* m_status;            ///< what the connection does, and refusals
    QGroupBox* m_instructorBox;  ///< what only the instructor has
    QPlainTextEdit* m_text;      ///< "Text for the class:"
    QPushButton* m_takeText;     ///< "Take from main window"
    QCheckBox* m_useMyKeying;    ///< "Class uses my speed, spacing and tone"
    QPushButton* m_send;         ///< "Send to class"
    QTableWidget* m_learners;    ///< name, connected, last accuracy, time of the last result
    QChartView* m_weakChart;     ///< the class's error rate per character
    QPushButton* m_export;       ///< "Export CSV..."
    QGroupBox* m_learnerBox;     ///< what only a learner has
    QLabel* m_lastText;          ///< the last text received
    QTimer* m_startTimer;        ///< the pause before a received text plays

    TrainingCoordinator& m_training;
    QPointer<net::classmode::InstructorClient> m_instructor;
    QPointer<net::classmode::LearnerClient> m_learner;
    QString m_activeClass;    ///< the class connected to
    QString m_activeName;     ///< the learner's display name while connected
    QString m_currentTextId;  ///< the text the learner copies now
    net::classmode::ClassRoster m_roster;
    training::CheckStore::Subscription m_checkSaved;
    std::function<QString()> m_exportPathPrompt;
    int m_connectTimeoutMs = 5000;
};

/// A learner's stored check as the instructor receives it, for the text textId; the
/// characters' counts are keyed by the characters, not their Windows-1252 codes.
net::classmode::LearnerResult learnerResultOf(const training::CheckEntry& entry,
                                              const QString& textId, const QString& name);

}  // namespace ui
