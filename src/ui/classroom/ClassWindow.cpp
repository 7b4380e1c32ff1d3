#include "ui/classroom/ClassWindow.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <optional>
#include <vector>

#include "engine/PracticeText.h"
#include "engine/SpeedFigures.h"
#include "net/classmode/BrokerAddress.h"
#include "practice/PracticeTextTarget.h"
#include "toolkit/Accessibility.h"
#include "toolkit/PercentAxis.h"
#include "toolkit/Placing.h"
#include "training/CheckReport.h"
#include "training/HistoryCsv.h"
#include "ui/copycheck/CopyCheckWindow.h"
#include "ui/training/PracticeSession.h"
#include "ui/training/TrainingCoordinator.h"

namespace ui {
namespace {

using namespace net::classmode;
using toolkit::named;

// A text's speeds in PARIS terms as they sound on this machine's device.
QString parisOf(const ClassKeying& keying, engine::OutputDevice device) {
    return QString::fromStdString(engine::parisPair(device, keying.wpm, keying.spacingWpm));
}

// The characters the weak-character chart shows at most, the weakest first.
constexpr int kChartedCharacters = 20;

QSettings programSettings() {
    return QSettings(QStringLiteral("dravelkine"), QStringLiteral("dravelkine"));
}

// The learner's client id: made once and kept, so that the broker keeps what was sent
// while he was away.
QString learnerId() {
    QSettings settings = programSettings();
    QString id = settings.value(QStringLiteral("class/learnerId")).toString();
    if (!isValidName(id)) {
        id = QStringLiteral("learner-%1")
                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        settings.setValue(QStringLiteral("class/learnerId"), id);
    }
    return id;
}

QString firstCharacter(std::uint8_t code) {
    const char c = static_cast<char>(code);
    return engine::fromCp1252(std::string_view(&c, 1));
}

QString characterText(char32_t character) {
    if (character == U' ') return QStringLiteral("space");
    return QString::fromUcs4(&character, 1);
}

QLabel* labelFor(const char* name, const QString& text, QWidget* buddy) {
    auto* label = named(new QLabel(text), name);
    label->setBuddy(buddy);
    return label;
}

QString timeText(const QDateTime& t) {
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace

LearnerResult learnerResultOf(const training::CheckEntry& entry, const QString& textId,
                              const QString& name) {
    const training::CheckResult& r = entry.result;
    LearnerResult result;
    result.textId = textId;
    result.name = name;
    result.accuracy = r.accuracy();
    result.sentChars = r.sentChars;
    result.correct = r.correct;
    result.wrong = r.wrong;
    result.missed = r.missed;
    result.extra = r.extra;
    for (const auto& [code, counts] : r.perCharacter) {
        const QString text = firstCharacter(code);
        const char32_t character = text.isEmpty() ? U'?' : text.toUcs4().front();
        result.characters[character] = {counts.sent, counts.correct, counts.wrong, counts.missed,
                                        counts.extra};
    }
    result.copy = entry.copy;
    result.copiedAt = entry.checkedAt.toUTC();
    return result;
}

ClassWindow::ClassWindow(TrainingCoordinator& training, QWidget* parent)
    : QWidget(parent, Qt::Window), m_training(training) {
    setWindowTitle(QStringLiteral("Class"));
    setObjectName(QLatin1String(kWindowName));
    setAccessibleName(QStringLiteral("Class"));
    toolkit::readAsWindow(this);

    m_role = named(new QComboBox, "role", QStringLiteral("Role:"));
    m_role->addItems({QStringLiteral("Instructor"), QStringLiteral("Learner")});
    m_address = named(new QLineEdit, "brokerAddress", QStringLiteral("Broker address:"));
    m_address->setPlaceholderText(QStringLiteral("host:port, e.g. 192.0.2.7:1883"));
    m_className = named(new QLineEdit, "className", QStringLiteral("Class name:"));
    m_className->setMaxLength(64);
    m_passwordLabel = named(new QLabel, "passwordLabel");
    m_password = named(new QLineEdit, "password", QStringLiteral("Password:"));
    m_password->setEchoMode(QLineEdit::Password);
    m_passwordLabel->setBuddy(m_password);
    m_displayNameLabel = named(new QLabel(QStringLiteral("Display name:")), "displayNameLabel");
    m_displayName = named(new QLineEdit, "displayName", QStringLiteral("Display name:"));
    m_displayName->setMaxLength(static_cast<int>(kMaxNameCharacters));
    m_displayNameLabel->setBuddy(m_displayName);
    m_connect =
        named(new QPushButton(QStringLiteral("&Connect")), "connect", QStringLiteral("Connect"));
    m_disconnect = named(new QPushButton(QStringLiteral("&Disconnect")), "disconnect",
                         QStringLiteral("Disconnect"));
    m_status = named(new QLabel, "status", QStringLiteral("Connection"));
    m_status->setWordWrap(true);
    toolkit::readShownText(m_status, QAccessible::Notification);

    m_text = named(new QPlainTextEdit, "classText", QStringLiteral("Text for the class:"));
    m_takeText = named(new QPushButton(QStringLiteral("&Take from main window")), "takeText",
                       QStringLiteral("Take from main window"));
    m_useMyKeying = named(new QCheckBox(QStringLiteral("Class uses my speed, spacing and tone")),
                          "useMyKeying", QStringLiteral("Class uses my speed, spacing and tone"));
    m_useMyKeying->setChecked(true);
    m_send = named(new QPushButton(QStringLiteral("&Send to class")), "send",
                   QStringLiteral("Send to class"));
    m_learners = named(new QTableWidget(0, 4), "learners", QStringLiteral("Learners"));
    m_learners->setHorizontalHeaderLabels({QStringLiteral("Learner"), QStringLiteral("Connected"),
                                           QStringLiteral("Last accuracy"),
                                           QStringLiteral("Last result")});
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
    m_lastText = named(new QLabel(QStringLiteral("No text received yet.")), "lastText",
                       QStringLiteral("Last text"));
    m_lastText->setWordWrap(true);
    toolkit::readShownText(m_lastText);

    auto* form = new QFormLayout;
    form->addRow(labelFor("roleLabel", QStringLiteral("Role:"), m_role), m_role);
    form->addRow(labelFor("brokerAddressLabel", QStringLiteral("Broker address:"), m_address),
                 m_address);
    form->addRow(labelFor("classNameLabel", QStringLiteral("Class name:"), m_className),
                 m_className);
    form->addRow(m_passwordLabel, m_password);
    form->addRow(m_displayNameLabel, m_displayName);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_connect);
    buttons->addWidget(m_disconnect);
    buttons->addStretch();

    m_instructorBox = named(new QGroupBox(QStringLiteral("Instructor")), "instructorBox",
                            QStringLiteral("Instructor"));
    auto* textButtons = new QHBoxLayout;
    textButtons->addWidget(m_takeText);
    textButtons->addWidget(m_useMyKeying);
    textButtons->addStretch();
    textButtons->addWidget(m_send);
    auto* instructor = new QVBoxLayout(m_instructorBox);
    instructor->addWidget(
        labelFor("classTextLabel", QStringLiteral("Text for the class:"), m_text));
    // The learners and their chart take most of the height: a class's list should not need
    // scrolling.
    instructor->addWidget(m_text, 1);
    instructor->addLayout(textButtons);
    instructor->addWidget(m_learners, 3);
    instructor->addWidget(m_weakChart, 2);
    auto* exportRow = new QHBoxLayout;
    exportRow->addStretch();
    exportRow->addWidget(m_export);
    instructor->addLayout(exportRow);

    m_learnerBox =
        named(new QGroupBox(QStringLiteral("Learner")), "learnerBox", QStringLiteral("Learner"));
    auto* learner = new QVBoxLayout(m_learnerBox);
    learner->addWidget(m_lastText);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(m_status);
    layout->addWidget(m_instructorBox, 1);
    layout->addWidget(m_learnerBox);
    layout->addStretch();

    m_startTimer = named(new QTimer(this), "startTimer");
    m_startTimer->setSingleShot(true);
    m_startTimer->setInterval(kStartDelayMs);
    connect(m_startTimer, &QTimer::timeout, this, [this] { m_training.session().playFromStart(); });

    {
        const QSettings settings = programSettings();
        m_role->setCurrentIndex(settings.value(QStringLiteral("class/role")).toString() ==
                                        QLatin1String("learner")
                                    ? 1
                                    : 0);
        m_address->setText(settings.value(QStringLiteral("class/address")).toString());
        m_className->setText(settings.value(QStringLiteral("class/name")).toString());
        m_displayName->setText(settings.value(QStringLiteral("class/displayName")).toString());
    }
    connect(m_role, &QComboBox::currentIndexChanged, this, [this] {
        m_password->clear();
        showRole();
        fitToRole();
    });
    connect(m_connect, &QPushButton::clicked, this, &ClassWindow::connectToClass);
    connect(m_disconnect, &QPushButton::clicked, this, &ClassWindow::disconnectFromClass);
    connect(m_takeText, &QPushButton::clicked, this, &ClassWindow::takePracticeText);
    connect(m_send, &QPushButton::clicked, this, &ClassWindow::sendToClass);
    connect(m_export, &QPushButton::clicked, this, &ClassWindow::exportCsv);
    m_exportPathPrompt = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Export CSV"),
                                            QStringLiteral("class-results.csv"),
                                            QStringLiteral("CSV files (*.csv)"));
    };
    m_checkSaved = m_training.history().store<training::CheckStore>().onSaved(
        [this](const training::CheckEntry& entry) { publishCheck(entry); });

    showRole();
    showRoster();
    showWeakCharacters();
    showStatus(QStringLiteral("Not connected."));
    fitToRole();
}

void ClassWindow::fitToRole() {
    // An instructor's window has room for the class and its chart; a learner's is as tall as
    // its few lines, with no empty half below them.
    constexpr int kWidthPx = 640;
    constexpr int kInstructorHeightPx = 800;
    const int widthPx = testAttribute(Qt::WA_Resized) ? width() : kWidthPx;
    resize(widthPx, role() == Role::Learner ? sizeHint().height() : kInstructorHeightPx);
}

ClassWindow::~ClassWindow() {
    // The clients close (a learner says he is offline) before the window's parts go.
    delete m_instructor.data();
    delete m_learner.data();
}

ClassWindow::Role ClassWindow::role() const {
    return m_role->currentIndex() == 1 ? Role::Learner : Role::Instructor;
}

void ClassWindow::showRole() {
    const bool learner = role() == Role::Learner;
    const QString password =
        learner ? QStringLiteral("Learner password:") : QStringLiteral("Instructor password:");
    m_passwordLabel->setText(password);
    m_password->setAccessibleName(password);
    m_displayNameLabel->setVisible(learner);
    m_displayName->setVisible(learner);
    m_instructorBox->setVisible(!learner);
    m_learnerBox->setVisible(learner);
    const bool open = m_instructor || m_learner;
    for (QWidget* field : {static_cast<QWidget*>(m_role), static_cast<QWidget*>(m_address),
                           static_cast<QWidget*>(m_className), static_cast<QWidget*>(m_password),
                           static_cast<QWidget*>(m_displayName)}) {
        field->setEnabled(!open);
    }
    m_connect->setEnabled(!open);
    m_disconnect->setEnabled(open);
    m_send->setEnabled(isConnected() && m_instructor);
}

void ClassWindow::saveFields() {
    QSettings settings = programSettings();
    settings.setValue(QStringLiteral("class/role"), role() == Role::Learner
                                                        ? QStringLiteral("learner")
                                                        : QStringLiteral("instructor"));
    settings.setValue(QStringLiteral("class/address"), m_address->text().trimmed());
    settings.setValue(QStringLiteral("class/name"), m_className->text().trimmed());
    settings.setValue(QStringLiteral("class/displayName"), m_displayName->text().trimmed());
}

void ClassWindow::showStatus(const QString& text) {
    toolkit::showText(m_status, text);
}

bool ClassWindow::isConnected() const {
    return (m_instructor && m_instructor->link().isConnected()) ||
           (m_learner && m_learner->link().isConnected());
}

void ClassWindow::connectToClass() {
    if (m_instructor || m_learner) return;
    QString refusal;
    const std::optional<BrokerAddress> address = parseBrokerAddress(m_address->text(), &refusal);
    if (!address) {
        showStatus(refusal);
        m_address->setFocus();
        return;
    }
    const QString className = m_className->text().trimmed();
    if (className.isEmpty()) {
        showStatus(QStringLiteral("Enter the class name the instructor gave you."));
        m_className->setFocus();
        return;
    }
    if (!isValidName(className)) {
        showStatus(QStringLiteral("The class name \"%1\" is not valid: use 1 to 64 of A-Z, a-z, "
                                  "0-9, '_' and '-'.")
                       .arg(className));
        m_className->setFocus();
        return;
    }
    const bool learner = role() == Role::Learner;
    const QString name = m_displayName->text().trimmed();
    if (learner && name.isEmpty()) {
        showStatus(QStringLiteral("Enter your display name: the instructor sees it."));
        m_displayName->setFocus();
        return;
    }
    if (m_password->text().isEmpty()) {
        showStatus(learner ? QStringLiteral("Enter the learners' password of the class.")
                           : QStringLiteral("Enter the instructor's password of the class."));
        m_password->setFocus();
        return;
    }
    saveFields();
    BrokerAccount account;
    account.host = address->host;
    account.port = address->port;
    account.password = m_password->text();
    account.connectTimeoutMs = m_connectTimeoutMs;
    const QString where = QStringLiteral("%1:%2").arg(address->host).arg(address->port);
    m_activeClass = className;
    m_activeName = name;
    if (learner) {
        m_learner = new LearnerClient(className, learnerId(), name, this);
        connect(m_learner, &LearnerClient::textReceived, this, &ClassWindow::startText);
        connect(m_learner, &LearnerClient::messageRefused, this, &ClassWindow::showStatus);
        linkUp(m_learner->link(), where);
        m_learner->open(account);
    } else {
        m_instructor = new InstructorClient(className, this);
        connect(m_instructor, &InstructorClient::presenceChanged, this,
                [this](const QString& id, const Presence& presence) {
                    m_roster.applyPresence(id, presence);
                    showRoster();
                });
        connect(m_instructor, &InstructorClient::resultReceived, this,
                [this](const QString& id, const LearnerResult& result) {
                    m_roster.applyResult(id, result);
                    showRoster();
                    showWeakCharacters();
                });
        connect(m_instructor, &InstructorClient::messageRefused, this, &ClassWindow::showStatus);
        linkUp(m_instructor->link(), where);
        m_instructor->open(account);
    }
    showStatus(QStringLiteral("Connecting to %1...").arg(where));
    showRole();
}

void ClassWindow::linkUp(MqttLink& link, const QString& where) {
    connect(&link, &MqttLink::connected, this, [this, where] {
        showStatus(QStringLiteral("Connected to class \"%1\" at %2.").arg(m_activeClass, where));
        showRole();
    });
    connect(&link, &MqttLink::failed, this, [this](const QString& reason) {
        dropClient();
        showStatus(QStringLiteral("Not connected: %1").arg(reason));
    });
    connect(&link, &MqttLink::lost, this, [this](const QString& reason) {
        showStatus(QStringLiteral("Connection lost, reconnecting: %1").arg(reason));
        showRole();
    });
}

void ClassWindow::dropClient() {
    // The link may be telling its own failure: it goes once its signal has returned.
    if (m_instructor) m_instructor->deleteLater();
    if (m_learner) m_learner->deleteLater();
    m_instructor.clear();
    m_learner.clear();
    m_currentTextId.clear();
    showRole();
}

void ClassWindow::disconnectFromClass() {
    if (!m_instructor && !m_learner) return;
    if (m_instructor) m_instructor->close();
    if (m_learner) m_learner->close();
    dropClient();
    showStatus(QStringLiteral("Disconnected."));
}

void ClassWindow::takePracticeText() {
    m_text->setPlainText(engine::fromCp1252(m_training.session().practiceText().text()));
}

void ClassWindow::sendToClass() {
    if (!m_instructor || !m_instructor->link().isConnected()) {
        showStatus(QStringLiteral("Connect to the class first."));
        return;
    }
    ClassText text;
    text.text = m_text->toPlainText();
    if (text.text.trimmed().isEmpty()) {
        showStatus(QStringLiteral("Type the text for the class, or take it from the main window."));
        m_text->setFocus();
        return;
    }
    const auto length = static_cast<std::size_t>(text.text.toUcs4().size());
    if (length > kMaxTextCharacters) {
        showStatus(QStringLiteral("The text has %1 characters; a class text has at most %2.")
                       .arg(length)
                       .arg(kMaxTextCharacters));
        return;
    }
    if (m_useMyKeying->isChecked()) {
        const std::optional<engine::KeyingSettings> settings =
            m_training.session().currentSettings();
        if (!settings) return;  // its error box said which field is bad
        ClassKeying keying;
        keying.wpm = std::clamp(settings->wpm, 1, 999);
        keying.spacingWpm = std::clamp(settings->spacingWpm, 1, keying.wpm);
        keying.toneHz = std::clamp(settings->toneHz, 1, 20000);
        text.keying = keying;
    }
    text.sentAt = QDateTime::currentDateTimeUtc();
    text.id = QStringLiteral("t-%1").arg(text.sentAt.toMSecsSinceEpoch());
    QString refusal;
    if (m_instructor->sendText(text, &refusal) == 0) {
        showStatus(QStringLiteral("The text was not sent: %1").arg(refusal));
        return;
    }
    showStatus(QStringLiteral("Sent to class \"%1\": %2 characters%3.")
                   .arg(m_activeClass)
                   .arg(length)
                   .arg(text.keying
                            ? QStringLiteral(" at %1/%2 wpm (%4), %3 Hz")
                                  .arg(text.keying->wpm)
                                  .arg(text.keying->spacingWpm)
                                  .arg(text.keying->toneHz)
                                  .arg(parisOf(*text.keying, m_training.session().outputDevice()))
                            : QStringLiteral(", each learner at his own settings")));
}

void ClassWindow::startText(const ClassText& text) {
    PracticeSession& session = m_training.session();
    m_startTimer->stop();
    if (text.keying && !(session.showSpeeds(text.keying->wpm, text.keying->spacingWpm) &&
                         session.showTone(text.keying->toneHz)))
        return;
    practice::PracticeTextTarget& target = session.practiceText();
    target.clear();
    target.setText(engine::toCp1252(text.text));
    session.hideTextWhilePlaying();
    m_currentTextId = text.id;
    m_training.window<CopyCheckWindow>(CopyCheckWindow::kWindowName).openForClass(m_activeClass);
    toolkit::showText(
        m_lastText,
        QStringLiteral("Text of %1 received: %2 characters%3. Copy it in the "
                       "\"Copy check\" window.")
            .arg(timeText(text.sentAt))
            .arg(text.text.size())
            .arg(text.keying ? QStringLiteral(" at %1/%2 wpm (%3)")
                                   .arg(text.keying->wpm)
                                   .arg(text.keying->spacingWpm)
                                   .arg(parisOf(*text.keying, m_training.session().outputDevice()))
                             : QString()));
    m_startTimer->start();
}

void ClassWindow::publishCheck(const training::CheckEntry& entry) {
    if (!m_learner || m_currentTextId.isEmpty() || entry.className != m_activeClass) return;
    // The check made as the playback ends, before anything was typed, is no copy to report.
    if (entry.copy.trimmed().isEmpty()) {
        showStatus(QStringLiteral("Type your copy and press \"Check\" to send your result."));
        return;
    }
    LearnerResult result = learnerResultOf(entry, m_currentTextId, m_activeName);
    if (static_cast<std::size_t>(result.copy.toUcs4().size()) > kMaxTextCharacters) {
        showStatus(QStringLiteral("Your copy is over %1 characters and was not sent.")
                       .arg(kMaxTextCharacters));
        return;
    }
    QString refusal;
    if (m_learner->sendResult(result, &refusal) == 0) {
        showStatus(QStringLiteral("Your result was not sent: %1").arg(refusal));
        return;
    }
    showStatus(QStringLiteral("Your result (%1) was sent to the instructor.")
                   .arg(training::formatPercent(result.accuracy)));
}

void ClassWindow::showRoster() {
    const std::vector<RosterRow>& rows = m_roster.rows();
    m_learners->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RosterRow& row = rows[i];
        const QString cells[] = {
            row.name.isEmpty() ? row.learnerId : row.name,
            row.online ? QStringLiteral("yes") : QStringLiteral("no"),
            row.result ? training::formatPercent(row.result->accuracy) : QString(),
            row.result ? timeText(row.result->copiedAt) : QString(),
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

void ClassWindow::showWeakCharacters() {
    struct Weak {
        char32_t character;
        double rate;
    };
    std::vector<Weak> weak;
    for (const auto& [character, tally] : m_roster.allTally()) {
        if (tally.sent > 0) {
            weak.push_back(
                {character, static_cast<double>(tally.wrong + tally.missed) / tally.sent});
        }
    }
    std::stable_sort(weak.begin(), weak.end(),
                     [](const Weak& x, const Weak& y) { return x.rate > y.rate; });
    if (weak.size() > kChartedCharacters) weak.resize(kChartedCharacters);

    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("Weak characters of the class, all results"));
    auto* set = new QBarSet(QStringLiteral("Error rate (%)"));
    QStringList characters;
    for (const Weak& w : weak) {
        characters << characterText(w.character);
        *set << w.rate * 100.0;
    }
    auto* bars = new QBarSeries;
    bars->append(set);
    chart->addSeries(bars);
    auto* characterAxis = new QBarCategoryAxis;
    characterAxis->append(characters);
    QValueAxis* rateAxis = toolkit::makePercentAxis(QStringLiteral("Errors (%)"));
    chart->addAxis(characterAxis, Qt::AlignBottom);
    chart->addAxis(rateAxis, Qt::AlignLeft);
    bars->attachAxis(characterAxis);
    bars->attachAxis(rateAxis);
    chart->legend()->hide();
    QChart* old = m_weakChart->chart();
    m_weakChart->setChart(chart);
    delete old;
}

void ClassWindow::exportCsv() {
    const QString path = m_exportPathPrompt ? m_exportPathPrompt() : QString();
    if (path.isEmpty()) return;
    QStringList lines{
        QStringLiteral("learner,name,text,copied_at,accuracy_percent,sent,correct,"
                       "wrong,missed,extra,copy")};
    for (const ClassRoster::Entry& entry : m_roster.allResults()) {
        const LearnerResult& r = entry.result;
        lines << QStringList{training::csvField(entry.learnerId),
                             training::csvField(r.name),
                             training::csvField(r.textId),
                             r.copiedAt.toUTC().toString(Qt::ISODateWithMs),
                             QString::number(r.accuracy * 100.0, 'f', 1),
                             QString::number(r.sentChars),
                             QString::number(r.correct),
                             QString::number(r.wrong),
                             QString::number(r.missed),
                             QString::number(r.extra),
                             training::csvField(r.copy)}
                     .join(QLatin1Char(','));
    }
    QFile file(path);
    const QByteArray data = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    const bool ok =
        file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
    const std::size_t count = m_roster.allResults().size();
    showStatus(ok ? QStringLiteral("%1 %2 written to %3.")
                        .arg(count)
                        .arg(count == 1 ? QStringLiteral("result") : QStringLiteral("results"))
                        .arg(path)
                  : QStringLiteral("%1 could not be written: %2").arg(path, file.errorString()));
}

}  // namespace ui
