/*
 * Holds the instructor's side of a class: the text to send and whether it carries the instructor's
 * keying, the table of learners, a chart of the class's weak characters, and buttons that edit the
 * broker's account files on this computer. It has no client until attach, which also opens a
 * KeptRoster for the class under the data directory and redraws the table and chart on each
 * rowChanged. Sending checks the connection, an empty text and the length, optionally adds clamped
 * keying from the session, stamps an id and a time, and hands the text to the client. Every view
 * reads roster(), which is the kept roster once one is attached. All messages go out through the
 * status callback from the window.
 */
#include "ui/classroom/InstructorPanel.h"

#include <QChartView>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <vector>

#include "engine/PracticeText.h"
#include "net/classmode/ClassBroker.h"
#include "net/classmode/RosterStore.h"
#include "practice/PracticeTextTarget.h"
#include "toolkit/Accessibility.h"
#include "toolkit/ErrorRateChart.h"
#include "toolkit/Placing.h"
#include "training/CheckReport.h"
#include "training/ClassResultsCsv.h"
#include "ui/classroom/ClassLabels.h"
#include "ui/training/PracticeSession.h"

namespace ui {
namespace {

using namespace net::classmode;
using toolkit::named;

// The characters the weak-character chart shows at most, the weakest first.
constexpr std::size_t kChartedCharacters = 20;

// A space is shown by name, since a blank bar label would be invisible. Any other character
// becomes a one-character string built from its code point.
QString characterText(char32_t character) {
    if (character == U' ') return QStringLiteral("space");
    return QString::fromUcs4(&character, 1);
}

}  // namespace

InstructorPanel::InstructorPanel(PracticeSession& session,
                                 std::function<void(const QString&)> status, QString dataDirectory,
                                 QWidget* parent)
    : QGroupBox(QStringLiteral("Instructor"), parent),
      m_session(session),
      m_status(std::move(status)),
      m_dataDirectory(std::move(dataDirectory)) {
    named(this, "instructorBox", QStringLiteral("Instructor"));
    m_text = named(new QPlainTextEdit, "classText", QStringLiteral("Text for the class:"));
    m_takeText = named(new QPushButton(QStringLiteral("&Take from main window")), "takeText",
                       QStringLiteral("Take from main window"));
    m_useMyKeying = named(new QCheckBox(QStringLiteral("Class uses my speed, spacing and tone")),
                          "useMyKeying", QStringLiteral("Class uses my speed, spacing and tone"));
    // Checked at start, so a sent text carries the instructor's keying unless it is unticked.
    m_useMyKeying->setChecked(true);
    m_send = named(new QPushButton(QStringLiteral("&Send to class")), "send",
                   QStringLiteral("Send to class"));
    // Four columns, matching the four cells showRoster fills for each row.
    m_learners = named(new QTableWidget(0, 4), "learners", QStringLiteral("Learners"));
    m_learners->setHorizontalHeaderLabels({QStringLiteral("Learner"), QStringLiteral("Connected"),
                                           QStringLiteral("Last accuracy"),
                                           QStringLiteral("Last result")});
    // The table is read-only and selects whole rows, so selectedLearner can map the current row
    // straight to a roster row.
    m_learners->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_learners->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_learners->horizontalHeader()->setStretchLastSection(true);
    m_learners->verticalHeader()->hide();
    m_weakChart =
        named(new QChartView, "weakCharacters", QStringLiteral("Weak characters of the class"));
    m_weakChart->setRenderHint(QPainter::Antialiasing);
    m_weakChart->setMinimumHeight(200);
    toolkit::readAsChart(m_weakChart);
    m_export = named(new QPushButton(QStringLiteral("&Export CSV...")), "exportCsv",
                     QStringLiteral("Export CSV..."));
    m_remove = named(new QPushButton(QStringLiteral("&Remove learner")), "removeLearner",
                     QStringLiteral("Remove learner"));
    m_renew = named(new QPushButton(QStringLiteral("&New password...")), "newPassword",
                    QStringLiteral("New password..."));

    auto* textButtons = new QHBoxLayout;
    textButtons->addWidget(m_takeText);
    textButtons->addWidget(m_useMyKeying);
    textButtons->addStretch();
    textButtons->addWidget(m_send);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        classLabelFor("classTextLabel", QStringLiteral("Text for the class:"), m_text));
    // The learners and their chart take most of the height: a class's list should not need
    // scrolling.
    layout->addWidget(m_text, 1);
    layout->addLayout(textButtons);
    layout->addWidget(m_learners, 3);
    layout->addWidget(m_weakChart, 2);
    auto* exportRow = new QHBoxLayout;
    exportRow->addWidget(m_remove);
    exportRow->addWidget(m_renew);
    exportRow->addStretch();
    exportRow->addWidget(m_export);
    layout->addLayout(exportRow);

    connect(m_takeText, &QPushButton::clicked, this, &InstructorPanel::takePracticeText);
    connect(m_send, &QPushButton::clicked, this, &InstructorPanel::sendToClass);
    connect(m_export, &QPushButton::clicked, this, &InstructorPanel::exportCsv);
    connect(m_remove, &QPushButton::clicked, this, &InstructorPanel::removeLearner);
    connect(m_renew, &QPushButton::clicked, this, &InstructorPanel::newPassword);
    // These default prompts can be replaced through the setters, which the window passes on.
    m_showPassword = [this](const QString& learner, const QString& password) {
        QMessageBox::information(
            this, QStringLiteral("New password"),
            QStringLiteral("The new password of %1 is\n\n%2\n\nGive it to him alone. It is "
                           "shown only this once; his old password no longer works.")
                .arg(learner, password));
    };
    m_exportPathPrompt = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Export CSV"),
                                            QStringLiteral("class-results.csv"),
                                            QStringLiteral("CSV files (*.csv)"));
    };
    // This first draw uses roster() before any attach.
    showRoster();
    showWeakCharacters();
}

InstructorPanel::~InstructorPanel() = default;

const ClassRoster& InstructorPanel::roster() const {
    // m_kept exists from the first attach onward. Before that, the member m_none is shown.
    return m_kept ? m_kept->roster() : m_none;
}

// attach(nullptr) clears only the client. The kept roster and the class name stay, so the table
// and the chart still show the last class after disconnecting.
void InstructorPanel::attach(InstructorClient* client, const QString& className) {
    m_client = client;
    if (client == nullptr) return;
    m_className = className;
    // Assigning a new KeptRoster destroys the previous one, and its rowChanged connection goes
    // with it.
    m_kept = std::make_unique<KeptRoster>(*client, rosterPath(m_dataDirectory, className));
    // A problem with the kept file is reported, but the roster is still used.
    if (!m_kept->problem().isEmpty()) m_status(m_kept->problem());
    connect(m_kept.get(), &KeptRoster::rowChanged, this, [this] {
        showRoster();
        showWeakCharacters();
    });
    showRoster();
    showWeakCharacters();
}

QString InstructorPanel::brokerDirectory() const {
    // m_className is set only by attach, so the default folder follows the class last attached.
    return m_brokerDirectory.isEmpty() ? defaultBrokerDirectory(m_className) : m_brokerDirectory;
}

QString InstructorPanel::selectedLearner() {
    // The current row can exist while nothing is selected, so both are required. Table rows match
    // roster rows by index because showRoster fills them in order.
    const int row = m_learners->currentRow();
    const std::vector<RosterRow>& rows = roster().rows();
    if (row < 0 || row >= static_cast<int>(rows.size()) ||
        !m_learners->selectionModel()->isRowSelected(row, {})) {
        m_status(QStringLiteral("Select a learner in the list first."));
        return {};
    }
    return rows[static_cast<std::size_t>(row)].learnerId;
}

void InstructorPanel::removeLearner() {
    const QString learner = selectedLearner();
    if (learner.isEmpty()) return;
    try {
        BrokerAccounts accounts(brokerDirectory());
        // false means the learner has no account in this folder. The message gives the command
        // line to run where the broker lives.
        if (!accounts.remove(learner)) {
            m_status(QStringLiteral("%1 has no account in %2. Is the class's broker on another "
                                    "computer? There: dravelkine class-broker --class %3 "
                                    "--remove-learner %1")
                         .arg(learner, brokerDirectory(), m_className));
            return;
        }
        accounts.save();
    } catch (const BrokerError& error) {
        m_status(QString::fromStdString(error.what()));
        return;
    }
    // A positive count from reloadBroker is taken to mean that a running broker was told.
    // Otherwise the message says the refusal applies once the broker runs.
    const bool told = reloadBroker(brokerDirectory()) > 0;
    // The broker sends no will for a connection it ends itself.
    if (connected()) m_client->markOffline(learner);
    m_status(told ? QStringLiteral("%1 was removed from the class: the broker refuses him now.")
                        .arg(learner)
                  : QStringLiteral("%1 was removed from the class; the broker refuses him once "
                                   "it runs.")
                        .arg(learner));
}

void InstructorPanel::newPassword() {
    const QString learner = selectedLearner();
    if (learner.isEmpty()) return;
    // The password is made before the account check and is simply dropped if the learner has none.
    const QString password = randomPassword();
    try {
        BrokerAccounts accounts(brokerDirectory());
        if (!accounts.has(learner)) {
            m_status(QStringLiteral("%1 has no account in %2. Is the class's broker on another "
                                    "computer? There: dravelkine class-broker --class %3 "
                                    "--new-password %1")
                         .arg(learner, brokerDirectory(), m_className));
            return;
        }
        accounts.setPassword(learner, password);
        accounts.save();
    } catch (const BrokerError& error) {
        m_status(QString::fromStdString(error.what()));
        return;
    }
    // The reload result is not used here. The message says the old password is refused either way.
    reloadBroker(brokerDirectory());
    m_status(QStringLiteral("%1 has a new password; his old one is refused now.").arg(learner));
    if (m_showPassword) m_showPassword(learner, password);
}

void InstructorPanel::setSendEnabled(bool enabled) {
    m_send->setEnabled(enabled);
}

bool InstructorPanel::connected() const {
    return m_client && m_client->link().isConnected();
}

void InstructorPanel::takePracticeText() {
    // The practice text is held as CP1252 bytes and is converted to a QString for the editor.
    m_text->setPlainText(engine::fromCp1252(m_session.practiceText().text()));
}

void InstructorPanel::sendToClass() {
    if (!connected()) {
        m_status(QStringLiteral("Connect to the class first."));
        return;
    }
    ClassText text;
    text.text = m_text->toPlainText();
    if (text.text.trimmed().isEmpty()) {
        m_status(QStringLiteral("Type the text for the class, or take it from the main window."));
        m_text->setFocus();
        return;
    }
    // The length is counted in code points, so a character outside the Basic Multilingual Plane
    // counts once against kMaxTextCharacters.
    const auto length = static_cast<std::size_t>(text.text.toUcs4().size());
    if (length > kMaxTextCharacters) {
        m_status(QStringLiteral("The text has %1 characters; a class text has at most %2.")
                     .arg(length)
                     .arg(kMaxTextCharacters));
        return;
    }
    if (m_useMyKeying->isChecked()) {
        const std::optional<engine::KeyingSettings> settings = m_session.currentSettings();
        if (!settings) return;  // its error box said which field is bad
        ClassKeying keying;
        // Each value is clamped into a range the message accepts. Spacing is clamped to at most
        // the clamped speed: wpm 20 with spacing 25 sends 20/20, and wpm 0 becomes 1 with spacing
        // 1.
        keying.wpm = std::clamp(settings->wpm, 1, 999);
        keying.spacingWpm = std::clamp(settings->spacingWpm, 1, keying.wpm);
        keying.toneHz = std::clamp(settings->toneHz, 1, 20000);
        text.keying = keying;
    }
    // The id is "t-" followed by the send time in milliseconds since the epoch, in UTC.
    text.sentAt = QDateTime::currentDateTimeUtc();
    text.id = QStringLiteral("t-%1").arg(text.sentAt.toMSecsSinceEpoch());
    QString refusal;
    // A return of 0 means the client refused the text. refusal then holds why, and nothing is
    // reported as sent.
    if (m_client->sendText(text, &refusal) == 0) {
        m_status(QStringLiteral("The text was not sent: %1").arg(refusal));
        return;
    }
    // The keying placeholders appear out of order in the text, but each arg fills the lowest
    // remaining number. So the tone goes to %3 and the PARIS text to %4: 20/15 wpm at 600 Hz reads
    // " at 20/15 wpm (...), 600 Hz".
    m_status(QStringLiteral("Sent to class \"%1\": %2 characters%3.")
                 .arg(m_className)
                 .arg(length)
                 .arg(text.keying ? QStringLiteral(" at %1/%2 wpm (%4), %3 Hz")
                                        .arg(text.keying->wpm)
                                        .arg(text.keying->spacingWpm)
                                        .arg(text.keying->toneHz)
                                        .arg(parisOf(*text.keying, m_session.outputDevice()))
                                  : QStringLiteral(", each learner at his own settings")));
}

void InstructorPanel::showRoster() {
    const std::vector<RosterRow>& rows = roster().rows();
    // setRowCount trims or grows the table. Existing items are reused and new ones are created
    // only where a cell is empty.
    m_learners->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RosterRow& row = rows[i];
        const QString cells[] = {
            row.name.isEmpty() ? row.learnerId : row.name,
            row.online ? QStringLiteral("yes") : QStringLiteral("no"),
            row.result ? training::formatPercent(row.result->accuracy) : QString(),
            row.result ? classTimeText(row.result->copiedAt) : QString(),
        };
        for (int column = 0; column < 4; ++column) {
            QTableWidgetItem* item = m_learners->item(static_cast<int>(i), column);
            if (!item) {
                item = new QTableWidgetItem;
                m_learners->setItem(static_cast<int>(i), column, item);
            }
            item->setText(cells[column]);
        }
    }
}

void InstructorPanel::showWeakCharacters() {
    std::vector<toolkit::ErrorBar> weak;
    // The rate is (wrong + missed) / sent. For example, sent 10, wrong 2 and missed 1 gives 0.3.
    // Characters never sent are skipped, which avoids dividing by zero.
    for (const auto& [character, tally] : roster().allTally()) {
        if (tally.sent > 0) {
            weak.push_back({characterText(character),
                            static_cast<double>(tally.wrong + tally.missed) / tally.sent});
        }
    }
    // The stable sort keeps the tally's order among equal rates. Only the weakest
    // kChartedCharacters are charted.
    std::stable_sort(
        weak.begin(), weak.end(),
        [](const toolkit::ErrorBar& x, const toolkit::ErrorBar& y) { return x.rate > y.rate; });
    if (weak.size() > kChartedCharacters) weak.resize(kChartedCharacters);
    toolkit::showErrorRates(*m_weakChart,
                            QStringLiteral("Weak characters of the class, all results"), weak);
}

void InstructorPanel::exportCsv() {
    // An empty path, from a cancelled dialog or no prompt, writes nothing and shows nothing.
    const QString path = m_exportPathPrompt ? m_exportPathPrompt() : QString();
    if (path.isEmpty()) return;
    std::vector<training::ClassResultRow> rows;
    for (const ClassRoster::Entry& entry : roster().allResults()) {
        const LearnerResult& r = entry.result;
        // There is one CSV row per received result, so a learner with several texts has several
        // rows.
        rows.push_back({entry.learnerId, r.name, r.textId, r.copiedAt, r.accuracy, r.sentChars,
                        r.correct, r.wrong, r.missed, r.extra, r.copy});
    }
    QFile file(path);
    const QByteArray data = training::classResultsCsv(rows);
    // A short write counts as a failure, the same as a file that cannot be opened.
    const bool ok =
        file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
    // The noun follows the count, for example "1 result written to ..." or "3 results written to
    // ...".
    m_status(ok ? QStringLiteral("%1 %2 written to %3.")
                      .arg(rows.size())
                      .arg(rows.size() == 1 ? QStringLiteral("result") : QStringLiteral("results"))
                      .arg(path)
                : QStringLiteral("%1 could not be written: %2").arg(path, file.errorString()));
}

}  // namespace ui
