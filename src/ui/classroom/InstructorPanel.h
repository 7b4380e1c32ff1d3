#pragma once

#include <QGroupBox>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "net/classmode/ClassClient.h"
#include "net/classmode/ClassRoster.h"
#include "net/classmode/KeptRoster.h"

class QChartView;
class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class PracticeSession;

/// The instructor's part of the "Class" window: the text for the class and its keying, the
/// learners with their last results, the class's weak characters and the export of every
/// result, and each learner's account (removed, or a new password). The roster is kept in a
/// file of the instructor's own, so that a restarted program shows the class at once. Works on
/// the instructor's client while one is attached. UI thread only.
class InstructorPanel : public QGroupBox {
public:
    /// session: the main window's practice, whose text and keying the class may take; status
    /// shows what happened; dataDirectory: where the class's roster is kept
    /// (net::classmode::rosterPath). session outlives the panel.
    InstructorPanel(PracticeSession& session, std::function<void(const QString&)> status,
                    QString dataDirectory, QWidget* parent = nullptr);
    ~InstructorPanel() override;

    /// The client of the class className from now on (nullptr: none, the roster stays shown);
    /// the class's kept roster is shown at once and the client adds to it.
    void attach(net::classmode::InstructorClient* client, const QString& className);
    /// Whether texts can be sent now.
    void setSendEnabled(bool enabled);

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

    /// "Remove learner": the selected learner's account goes; the broker refuses him from now
    /// on and ends his connection, and his presence is set offline.
    void removeLearner();
    /// "New password...": the selected learner gets a new password, shown once; his old one
    /// is refused from now on.
    void newPassword();
    /// Shows a learner's new password once; a message box unless replaced (tests).
    void setPasswordShown(
        std::function<void(const QString& learner, const QString& password)> show) {
        m_showPassword = std::move(show);
    }
    /// The folder of the class's broker (its password file), which must be on this computer;
    /// net::classmode::defaultBrokerDirectory of the class unless set.
    void setBrokerDirectory(const QString& directory) { m_brokerDirectory = directory; }

    /// The class as kept: every learner seen and every result received.
    const net::classmode::ClassRoster& roster() const;

private:
    bool connected() const;
    void showRoster();
    /// The selected learner's id, or empty with the status saying why.
    QString selectedLearner();
    QString brokerDirectory() const;
    void showWeakCharacters();

    QPlainTextEdit* m_text;    ///< "Text for the class:"
    QPushButton* m_takeText;   ///< "Take from main window"
    QCheckBox* m_useMyKeying;  ///< "Class uses my speed, spacing and tone"
    QPushButton* m_send;       ///< "Send to class"
    QTableWidget* m_learners;  ///< name, connected, last accuracy, time of the last result
    QChartView* m_weakChart;   ///< the class's error rate per character
    QPushButton* m_export;     ///< "Export CSV..."
    QPushButton* m_remove;     ///< "Remove learner"
    QPushButton* m_renew;      ///< "New password..."

    PracticeSession& m_session;
    std::function<void(const QString&)> m_status;
    std::function<QString()> m_exportPathPrompt;
    std::function<void(const QString&, const QString&)> m_showPassword;
    QString m_dataDirectory;
    QString m_brokerDirectory;
    QPointer<net::classmode::InstructorClient> m_client;
    QString m_className;
    std::unique_ptr<net::classmode::KeptRoster> m_kept;  ///< the attached class's roster
    net::classmode::ClassRoster m_none;                  ///< before any class
};

}  // namespace ui
