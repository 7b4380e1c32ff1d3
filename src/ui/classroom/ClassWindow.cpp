/*
 * Builds the class window's connection form and holds at most one class client at a time, either
 * an instructor or a learner client, which is handed to the matching panel. The role box drives
 * showRole, which shows the learner-only fields and the matching panel, and locks the form while a
 * client exists. connectToClass checks the fields in order, saves everything except the password,
 * creates the client, wires its link through linkUp and opens it. A failed link and the Disconnect
 * button both end in dropClient, which detaches both panels and schedules the client for deletion.
 * Messages from the window and from both panels land in one status label.
 */
#include "ui/classroom/ClassWindow.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>
#include <optional>

#include "net/classmode/BrokerAddress.h"
#include "net/classmode/ClassBroker.h"
#include "toolkit/Accessibility.h"
#include "toolkit/Placing.h"
#include "toolkit/ProgramSettings.h"
#include "ui/classroom/ClassLabels.h"
#include "ui/training/TrainingCoordinator.h"

namespace ui {
namespace {

using namespace net::classmode;
using toolkit::named;

}  // namespace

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
    m_learnerNameLabel = named(new QLabel(QStringLiteral("Learner name:")), "learnerNameLabel");
    m_learnerName = named(new QLineEdit, "learnerName", QStringLiteral("Learner name:"));
    m_learnerName->setMaxLength(64);
    m_learnerNameLabel->setBuddy(m_learnerName);
    m_passwordLabel = named(new QLabel, "passwordLabel");
    m_password = named(new QLineEdit, "password", QStringLiteral("Password:"));
    m_password->setEchoMode(QLineEdit::Password);
    m_passwordLabel->setBuddy(m_password);
    m_passwordHint = named(
        new QLabel(QStringLiteral("Your instructor gives you your learner name and a password of "
                                  "your own. Whoever has it is you to the class: keep it to "
                                  "yourself, and ask for a new one if you lose it.")),
        "passwordHint");
    m_passwordHint->setWordWrap(true);
    m_displayNameLabel = named(new QLabel(QStringLiteral("Display name:")), "displayNameLabel");
    m_displayName = named(new QLineEdit, "displayName", QStringLiteral("Display name:"));
    // The display name is capped at the message protocol's kMaxNameCharacters, so the field cannot
    // take a name longer than a message may carry.
    m_displayName->setMaxLength(static_cast<int>(kMaxNameCharacters));
    m_displayNameLabel->setBuddy(m_displayName);
    m_connect =
        named(new QPushButton(QStringLiteral("&Connect")), "connect", QStringLiteral("Connect"));
    m_disconnect = named(new QPushButton(QStringLiteral("&Disconnect")), "disconnect",
                         QStringLiteral("Disconnect"));
    m_status = named(new QLabel, "status", QStringLiteral("Connection"));
    m_status->setWordWrap(true);
    toolkit::readShownText(m_status, QAccessible::Notification);

    auto* form = new QFormLayout;
    form->addRow(classLabelFor("roleLabel", QStringLiteral("Role:"), m_role), m_role);
    form->addRow(classLabelFor("brokerAddressLabel", QStringLiteral("Broker address:"), m_address),
                 m_address);
    form->addRow(classLabelFor("classNameLabel", QStringLiteral("Class name:"), m_className),
                 m_className);
    form->addRow(m_learnerNameLabel, m_learnerName);
    form->addRow(m_passwordLabel, m_password);
    form->addRow(QString(), m_passwordHint);
    form->addRow(m_displayNameLabel, m_displayName);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_connect);
    buttons->addWidget(m_disconnect);
    buttons->addStretch();

    // One callback is shared by both panels, so their messages appear in the same status line as
    // the window's own.
    const auto status = [this](const QString& text) { showStatus(text); };
    // The instructor panel gets the data directory, where attach opens the kept roster of each
    // class.
    m_instructorPanel =
        new InstructorPanel(m_training.session(), status, m_training.dataDirectory());
    m_learnerPanel = new LearnerPanel(m_training, status);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(m_status);
    layout->addWidget(m_instructorPanel, 1);
    layout->addWidget(m_learnerPanel);
    layout->addStretch();

    {
        const QSettings settings = toolkit::programSettings();
        // Index 1 is the second item, "Learner", which matches role(). Any other kept value,
        // including none at all, selects Instructor.
        m_role->setCurrentIndex(settings.value(QStringLiteral("class/role")).toString() ==
                                        QLatin1String("learner")
                                    ? 1
                                    : 0);
        m_address->setText(settings.value(QStringLiteral("class/address")).toString());
        m_className->setText(settings.value(QStringLiteral("class/name")).toString());
        m_displayName->setText(settings.value(QStringLiteral("class/displayName")).toString());
        m_learnerName->setText(settings.value(QStringLiteral("class/learnerId")).toString());
    }
    // This is connected only after the kept fields are restored, so setting the index above
    // neither clears the password nor refits the window. A role change clears the password because
    // each role has its own password.
    connect(m_role, &QComboBox::currentIndexChanged, this, [this] {
        m_password->clear();
        showRole();
        fitToRole();
    });
    connect(m_connect, &QPushButton::clicked, this, &ClassWindow::connectToClass);
    connect(m_disconnect, &QPushButton::clicked, this, &ClassWindow::disconnectFromClass);

    // The role signal did not fire during restoring, so the first layout for the kept role is
    // applied here.
    showRole();
    showStatus(QStringLiteral("Not connected."));
    fitToRole();
}

void ClassWindow::fitToRole() {
    // An instructor's window has room for the class and its chart; a learner's is as tall as
    // its few lines, with no empty half below them.
    constexpr int kWidthPx = 640;
    constexpr int kInstructorHeightPx = 800;
    // Once the window has been resized, by fitToRole itself or by the user, its width is kept.
    // Only the very first call uses 640 px. Later role changes alter only the height: the layout's
    // hint for a learner, or 800 px for an instructor.
    const int widthPx = testAttribute(Qt::WA_Resized) ? width() : kWidthPx;
    resize(widthPx, role() == Role::Learner ? sizeHint().height() : kInstructorHeightPx);
}

ClassWindow::~ClassWindow() {
    // The clients close (a learner says he is offline) before the window's parts go.
    delete m_instructor.data();
    delete m_learner.data();
}

ClassWindow::Role ClassWindow::role() const {
    // Index 1 is "Learner", the second item added in the constructor.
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
    m_learnerNameLabel->setVisible(learner);
    m_learnerName->setVisible(learner);
    m_passwordHint->setVisible(learner);
    m_instructorPanel->setVisible(!learner);
    m_learnerPanel->setVisible(learner);
    // A client counts as open from the moment it is created, not only once it is connected. The
    // form stays locked during connecting and reconnecting, so the fields keep showing the
    // connection in use.
    const bool open = m_instructor || m_learner;
    for (QWidget* field :
         {static_cast<QWidget*>(m_role), static_cast<QWidget*>(m_address),
          static_cast<QWidget*>(m_className), static_cast<QWidget*>(m_password),
          static_cast<QWidget*>(m_displayName), static_cast<QWidget*>(m_learnerName)}) {
        field->setEnabled(!open);
    }
    m_connect->setEnabled(!open);
    m_disconnect->setEnabled(open);
    // Sending is enabled only for an instructor whose link is up. The link's connected and lost
    // handlers call showRole again to update this.
    m_instructorPanel->setSendEnabled(isConnected() && m_instructor);
}

void ClassWindow::saveFields() {
    QSettings settings = toolkit::programSettings();
    // The password is left out, so it is asked for on every connection.
    settings.setValue(QStringLiteral("class/role"), role() == Role::Learner
                                                        ? QStringLiteral("learner")
                                                        : QStringLiteral("instructor"));
    settings.setValue(QStringLiteral("class/address"), m_address->text().trimmed());
    settings.setValue(QStringLiteral("class/name"), m_className->text().trimmed());
    settings.setValue(QStringLiteral("class/displayName"), m_displayName->text().trimmed());
    // The learner name is stored only in the learner role, where its field is shown and has just
    // passed the checks.
    if (role() == Role::Learner) {
        settings.setValue(QStringLiteral("class/learnerId"), m_learnerName->text().trimmed());
    }
}

void ClassWindow::showStatus(const QString& text) {
    toolkit::showText(m_status, text);
}

bool ClassWindow::isConnected() const {
    return (m_instructor && m_instructor->link().isConnected()) ||
           (m_learner && m_learner->link().isConnected());
}

void ClassWindow::connectToClass() {
    // Guards against a second client while one exists. The button is disabled then, but the method
    // is also public.
    if (m_instructor || m_learner) return;
    QString refusal;
    // On failure, parseBrokerAddress fills refusal with the reason, which is shown as it is.
    const std::optional<BrokerAddress> address = parseBrokerAddress(m_address->text(), &refusal);
    if (!address) {
        showStatus(refusal);
        m_address->setFocus();
        return;
    }
    // The checks run in form order: address, class name, learner name, display name, password. The
    // first failure shows its reason, focuses its field and stops, so no client is created.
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
    const QString learnerName = m_learnerName->text().trimmed();
    if (learner && !isValidLearnerName(learnerName)) {
        showStatus(learnerName.isEmpty()
                       ? QStringLiteral("Enter the learner name your instructor gave you.")
                       : QStringLiteral("The learner name \"%1\" is not valid: use 1 to 64 of "
                                        "A-Z, a-z, 0-9, '_' and '-'.")
                             .arg(learnerName));
        m_learnerName->setFocus();
        return;
    }
    const QString name = m_displayName->text().trimmed();
    if (learner && name.isEmpty()) {
        showStatus(QStringLiteral("Enter your display name: the instructor sees it."));
        m_displayName->setFocus();
        return;
    }
    if (m_password->text().isEmpty()) {
        showStatus(learner ? QStringLiteral("Enter your own password, as your instructor gave it "
                                            "to you; there is no learners' password for the "
                                            "whole class.")
                           : QStringLiteral("Enter the instructor's password of the class."));
        m_password->setFocus();
        return;
    }
    // Saved only after every check passes and before the attempt, so the fields are kept even if
    // the connection then fails.
    saveFields();
    BrokerAccount account;
    account.host = address->host;
    account.port = address->port;
    // The instructor connects with an empty username. A learner uses his learner name, the same id
    // passed to LearnerClient.
    account.username = learner ? learnerName : QString();
    account.password = m_password->text();
    account.connectTimeoutMs = m_connectTimeoutMs;
    // For host "h" and port 1883 this gives "h:1883", used in every status text about this
    // connection.
    const QString where = QStringLiteral("%1:%2").arg(address->host).arg(address->port);
    // Read by the connected handler in linkUp, which names the class in its message.
    m_activeClass = className;
    if (learner) {
        m_learner = new LearnerClient(className, learnerName, name, this);
        // The panel is attached and the signals are wired before open(), so nothing the client
        // emits is missed.
        m_learnerPanel->attach(m_learner, className, name);
        connect(m_learner, &LearnerClient::messageRefused, this, &ClassWindow::showStatus);
        linkUp(m_learner->link(), where);
        // open() only starts the attempt. The outcome comes later through the link's connected,
        // failed or lost signals.
        m_learner->open(account);
    } else {
        m_instructor = new InstructorClient(className, this);
        m_instructorPanel->attach(m_instructor, className);
        connect(m_instructor, &InstructorClient::messageRefused, this, &ClassWindow::showStatus);
        linkUp(m_instructor->link(), where);
        m_instructor->open(account);
    }
    showStatus(QStringLiteral("Connecting to %1...").arg(where));
    // Now that a client exists, this locks the form, disables Connect and enables Disconnect.
    showRole();
}

void ClassWindow::linkUp(MqttLink& link, const QString& where) {
    // where is captured by value, so each handler keeps the address of its own connection.
    connect(&link, &MqttLink::connected, this, [this, where] {
        showStatus(QStringLiteral("Connected to class \"%1\" at %2.").arg(m_activeClass, where));
        showRole();
    });
    // A failure ends the client, which unlocks the form for another try. A lost link, below, keeps
    // the client and only updates the status and buttons.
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
    // Clearing the pointers now, although deletion is deferred, lets showRole and later connects
    // see no client at once.
    m_instructor.clear();
    m_learner.clear();
    // Detaching both panels stops them from using a client that is about to be deleted.
    m_instructorPanel->attach(nullptr, {});
    m_learnerPanel->attach(nullptr, {}, {});
    showRole();
}

void ClassWindow::disconnectFromClass() {
    if (!m_instructor && !m_learner) return;
    // close() is called first so the client can end its session itself. Only then is it dropped
    // and deleted.
    if (m_instructor) m_instructor->close();
    if (m_learner) m_learner->close();
    dropClient();
    showStatus(QStringLiteral("Disconnected."));
}

}  // namespace ui
