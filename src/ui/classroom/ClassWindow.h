#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "net/classmode/ClassClient.h"
#include "net/classmode/ClassRoster.h"
#include "ui/classroom/InstructorPanel.h"
#include "ui/classroom/LearnerPanel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

class TrainingCoordinator;

/// The "Class" window, in one of two roles, each with a panel of its own. An instructor
/// connects to the class's broker, sends a text to the class and follows each learner's
/// presence and scored copies, with the class's weak characters charted (InstructorPanel). A
/// learner connects with his learner name and his own password, as the instructor gave them,
/// and his display name; each text of the instructor starts as a copy
/// exercise on the main window, and his check is published to the instructor and kept in his
/// history with the class (LearnerPanel). Passwords are asked each time and never saved; the
/// other fields are kept in the program's settings. Not modal. UI thread only.
class ClassWindow : public QWidget {
public:
    /// Its name among the training windows, and its objectName.
    static constexpr const char* kWindowName = "ClassWindow";

    enum class Role { Instructor, Learner };

    /// training: its session, history and exercise; not owned, must outlive this window.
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
    void takePracticeText() { m_instructorPanel->takePracticeText(); }
    /// "Send to class".
    void sendToClass() { m_instructorPanel->sendToClass(); }
    /// "Export CSV...": every result received, one row per learner and text.
    void exportCsv() { m_instructorPanel->exportCsv(); }
    /// Asks for the file "Export CSV..." writes; a file dialog unless replaced (tests).
    void setExportPathPrompt(std::function<QString()> prompt) {
        m_instructorPanel->setExportPathPrompt(std::move(prompt));
    }

    /// Shows a learner's new password once; a message box unless replaced (tests).
    void setPasswordShown(std::function<void(const QString&, const QString&)> show) {
        m_instructorPanel->setPasswordShown(std::move(show));
    }
    /// The folder of the class's broker on this computer, for "Remove learner" and "New
    /// password..."; net::classmode::defaultBrokerDirectory of the class unless set (tests).
    void setBrokerDirectory(const QString& directory) {
        m_instructorPanel->setBrokerDirectory(directory);
    }

    /// How long a connection may take to come up [ms]; 5 s unless set (tests).
    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }

    /// What the instructor has received so far.
    const net::classmode::ClassRoster& roster() const { return m_instructorPanel->roster(); }

private:
    Role role() const;
    void showRole();
    /// The window's height for its role, its width kept once it has one.
    void fitToRole();
    void saveFields();
    void showStatus(const QString& text);
    void dropClient();
    void linkUp(net::classmode::MqttLink& link, const QString& where);

    QComboBox* m_role;                   ///< "Role:": instructor or learner
    QLineEdit* m_address;                ///< "Broker address:" host[:port]
    QLineEdit* m_className;              ///< "Class name:"
    QLabel* m_learnerNameLabel;          ///< shown for a learner
    QLineEdit* m_learnerName;            ///< "Learner name:" his user name and learner id
    QLabel* m_passwordLabel;             ///< names the password of the role
    QLineEdit* m_password;               ///< never saved
    QLabel* m_passwordHint;              ///< how a learner gets his password
    QLabel* m_displayNameLabel;          ///< shown for a learner
    QLineEdit* m_displayName;            ///< "Display name:" (learner)
    QPushButton* m_connect;              ///< "Connect"
    QPushButton* m_disconnect;           ///< "Disconnect"
    QLabel* m_status;                    ///< what the connection does, and refusals
    InstructorPanel* m_instructorPanel;  ///< what only the instructor has
    LearnerPanel* m_learnerPanel;        ///< what only a learner has

    TrainingCoordinator& m_training;
    QPointer<net::classmode::InstructorClient> m_instructor;
    QPointer<net::classmode::LearnerClient> m_learner;
    QString m_activeClass;  ///< the class connected to
    int m_connectTimeoutMs = 5000;
};

}  // namespace ui
