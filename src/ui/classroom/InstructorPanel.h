#pragma once

#include <QGroupBox>
#include <QPointer>
#include <QString>
#include <functional>

#include "net/classmode/ClassClient.h"
#include "net/classmode/ClassRoster.h"

class QChartView;
class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class PracticeSession;

/// The instructor's part of the "Class" window: the text for the class and its keying, the
/// learners with their last results, the class's weak characters and the export of every
/// result. Works on the instructor's client while one is attached. UI thread only.
class InstructorPanel : public QGroupBox {
public:
    /// session: the main window's practice, whose text and keying the class may take; status
    /// shows what happened. session outlives the panel.
    InstructorPanel(PracticeSession& session, std::function<void(const QString&)> status,
                    QWidget* parent = nullptr);

    /// The client of the class className from now on (nullptr: none); it fills the roster.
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

    /// What has been received so far.
    const net::classmode::ClassRoster& roster() const { return m_roster; }

private:
    bool connected() const;
    void showRoster();
    void showWeakCharacters();

    QPlainTextEdit* m_text;    ///< "Text for the class:"
    QPushButton* m_takeText;   ///< "Take from main window"
    QCheckBox* m_useMyKeying;  ///< "Class uses my speed, spacing and tone"
    QPushButton* m_send;       ///< "Send to class"
    QTableWidget* m_learners;  ///< name, connected, last accuracy, time of the last result
    QChartView* m_weakChart;   ///< the class's error rate per character
    QPushButton* m_export;     ///< "Export CSV..."

    PracticeSession& m_session;
    std::function<void(const QString&)> m_status;
    std::function<QString()> m_exportPathPrompt;
    QPointer<net::classmode::InstructorClient> m_client;
    QString m_className;
    net::classmode::ClassRoster m_roster;
};

}  // namespace ui
