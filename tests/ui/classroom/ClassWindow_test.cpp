// The "Class" window: an instructor's and a learner's window, each with a practice session and
// a history of its own, against a private mosquitto on 127.0.0.1.

#include "ui/classroom/ClassWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "net/classmode/ClassClient.h"
#include "support/PrivateBroker.h"
#include "support/TableProbe.h"
#include "support/VirtualSession.h"
#include "training/CheckReport.h"
#include "ui/copycheck/CopyCheckWindow.h"
#include "ui/training/TrainingCoordinator.h"

namespace ui {
namespace {

using testsupport::spinUntil;

// A main window's practice: what a class text asks of it, and a playback that keys what its
// practice text holds.
class LessonSession : public uitest::VirtualSession {
public:
    // Records each speed pair a class text asks for and reports it as shown.
    bool showSpeeds(std::int32_t wpm, std::int32_t spacingWpm) override {
        speeds.emplace_back(wpm, spacingWpm);
        return true;
    }
    // Only records that the text was hidden; nothing is hidden.
    void hideTextWhilePlaying() override { hidden = true; }
    // Records the practice text and copies it into the text that is played, so the playback keys
    // exactly what the lesson set.
    void playFromStart() override {
        played.push_back(target.text());
        text.assign(target.text());
        VirtualSession::playFromStart();
    }

    std::vector<std::pair<std::int32_t, std::int32_t>> speeds;
    bool hidden = false;
    // One entry per playback, in order.
    std::vector<std::string> played;  ///< the practice text at each playback
};

// One participant's program: its practice, its history, its "Copy check" and "Class" windows.
struct Participant {
    // Registers the copy check and class windows with the coordinator, so a lesson that reaches
    // this participant can open its copy check.
    explicit Participant(const QString& historyPath)
        : training(session, nullptr, random, historyPath) {
        training.registerCopySheet(CopyCheckWindow::kWindowName,
                                   [](TrainingCoordinator& t) { return new CopyCheckWindow(t); });
        training.registerWindow(ClassWindow::kWindowName,
                                [](TrainingCoordinator& t) { return new ClassWindow(t); });
    }

    // Built on first use through the coordinator.
    ClassWindow& window() { return training.window<ClassWindow>(ClassWindow::kWindowName); }
    CopyCheckWindow& copyCheck() {
        return training.window<CopyCheckWindow>(CopyCheckWindow::kWindowName);
    }
    template <typename T>
    T* child(const char* name) {
        T* found = window().findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString status() { return child<QLabel>("status")->text(); }

    /// Fills the connection fields as the user types them and presses "Connect".
    void connectAs(int role, const QString& address, const QString& className,
                   const QString& password, const QString& name = {}) {
        child<QComboBox>("role")->setCurrentIndex(role);
        child<QLineEdit>("brokerAddress")->setText(address);
        child<QLineEdit>("className")->setText(className);
        child<QLineEdit>("password")->setText(password);
        // Cleared when no name is given, so an earlier case's name is not left behind.
        child<QLineEdit>("displayName")->setText(name);
        // Each field is filled before the click, so validation sees the whole form at once.
        child<QPushButton>("connect")->click();
    }

    LessonSession session;
    // A generator that always returns the same value keeps each participant's runs repeatable.
    practice::Random random{[] { return 5u; }};
    // Declared after session and random, which it takes by reference, so they are built first.
    TrainingCoordinator training;
};

// Index values of the role combo box.
constexpr int kInstructor = 0;
constexpr int kLearner = 1;

class ClassWindowTest : public testing::Test {
protected:
    // Without the broker program the test is skipped, not failed; GTEST_SKIP in SetUp also skips
    // the test body.
    void SetUp() override {
        if (!testsupport::mosquittoInstalled()) {
            GTEST_SKIP() << "mosquitto is not installed (package mosquitto)";
        }
        // Settings go to a temporary directory before any participant exists, so windows read only
        // what this test writes.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        // A broker with its own accounts for class1 and four learner ids, each with its own
        // password.
        m_broker = std::make_unique<testsupport::PrivateBroker>(
            QStringLiteral("class1"), -1, QStringList{"learner-anna", "bo", "cy", "dan"});
        // The learner name her window keeps from a session before.
        QSettings(QStringLiteral("dravelkine"), QStringLiteral("dravelkine"))
            .setValue(QStringLiteral("class/learnerId"), QStringLiteral("learner-anna"));
    }
    // The password the broker set for that learner account.
    QString annasPassword() const {
        return m_broker->learnerPassword(QStringLiteral("learner-anna"));
    }

    // Local address with the instructor account's port, in the host:port form the address field
    // takes.
    QString address() const {
        return QStringLiteral("127.0.0.1:%1").arg(m_broker->instructor().port);
    }
    // Each participant gets its own history file; reusing a name gives a restarted participant the
    // same history.
    std::unique_ptr<Participant> participant(const char* name) {
        return std::make_unique<Participant>(m_dir.filePath(QString::fromLatin1(name)));
    }

    QTemporaryDir m_settings;
    QTemporaryDir m_dir;
    // Built in SetUp after the skip check, so a skipped test starts no broker.
    std::unique_ptr<testsupport::PrivateBroker> m_broker;
};

TEST_F(ClassWindowTest, ATextSentReachesTheLearnerAsALesson_AndHisCheckReachesTheInstructor) {
    auto teacher = participant("teacher.sqlite");
    auto anna = participant("anna.sqlite");
    // The instructor's speeds and tone travel with the sent text and are checked on the learner's
    // side.
    teacher->session.settings->wpm = 25;
    teacher->session.settings->spacingWpm = 18;
    teacher->session.settings->toneHz = 650;
    ClassWindow& instructor = teacher->window();
    EXPECT_EQ(instructor.windowTitle(), "Class");
    EXPECT_FALSE(instructor.isModal());
    teacher->connectAs(kInstructor, address(), "class1", m_broker->instructor().password);
    anna->connectAs(kLearner, address(), "class1", annasPassword(), "Anna");
    // spinUntil pumps events until both ends report connected; on failure both status lines are
    // printed.
    ASSERT_TRUE(spinUntil([&] { return instructor.isConnected() && anna->window().isConnected(); }))
        << teacher->status().toStdString() << " / " << anna->status().toStdString();
    auto* learners = teacher->child<QTableWidget>("learners");
    // The learner appears in the instructor's table only after its presence message arrives.
    ASSERT_TRUE(spinUntil([&] { return learners->rowCount() == 1; }));
    EXPECT_EQ(learners->item(0, 0)->text(), "Anna");
    EXPECT_EQ(learners->item(0, 1)->text(), "yes");

    teacher->session.target.setText("cq de k");
    // Copies the instructor's practice text into the class text box.
    teacher->child<QPushButton>("takeText")->click();
    EXPECT_EQ(teacher->child<QPlainTextEdit>("classText")->toPlainText(), "cq de k");
    // Sending with the instructor's own keying settings is the default.
    ASSERT_TRUE(teacher->child<QCheckBox>("useMyKeying")->isChecked());
    teacher->child<QPushButton>("send")->click();
    // "cq de k" is 7 characters with its spaces.
    EXPECT_TRUE(teacher->status().contains("Sent to class \"class1\": 7 characters at 25/18 wpm"))
        << teacher->status().toStdString();

    // It starts as a lesson does: speeds, text, hidden, copy check, then the playback.
    ASSERT_TRUE(spinUntil([&] { return !anna->session.played.empty(); }));
    // One playback, of exactly the sent text.
    EXPECT_EQ(anna->session.played, std::vector<std::string>{"cq de k"});
    EXPECT_EQ(anna->session.speeds, (std::vector<std::pair<std::int32_t, std::int32_t>>{{25, 18}}));
    // The instructor's tone reaches the learner's session as well.
    EXPECT_EQ(anna->session.tones, std::vector<std::int32_t>{650});
    EXPECT_TRUE(anna->session.hidden);
    CopyCheckWindow& copy = anna->copyCheck();
    EXPECT_TRUE(copy.isVisible());
    // The copy check is bound to the class it came from.
    EXPECT_EQ(copy.context().className, "class1");
    EXPECT_FALSE(anna->session.output.timeline.empty()) << "it sounded";
    // The copy check records everything the playback sent.
    EXPECT_EQ(copy.result().sent, "cq de k") << "the copy check heard it all";

    // The check as the playback ended had no copy: nothing reached the instructor.
    ASSERT_TRUE(spinUntil([&] { return anna->status().contains("press \"Check\""); }))
        << anna->status().toStdString();
    // The check made when the playback ended had no copy, so no result was sent.
    EXPECT_FALSE(instructor.roster().rows()[0].result.has_value());
    // One wrong letter in the copy: the last character is typed as x in place of k.
    copy.findChild<QPlainTextEdit*>("copyBox")->setPlainText("cq de x");
    copy.findChild<QPushButton*>("checkButton")->click();
    // Waits until the result arrives, shown by 4 correct characters.
    ASSERT_TRUE(spinUntil([&] {
        const auto& rows = instructor.roster().rows();
        return !rows.empty() && rows[0].result && rows[0].result->correct == 4;
    })) << anna->status().toStdString();
    const net::classmode::LearnerResult& result = *instructor.roster().rows()[0].result;
    EXPECT_EQ(result.name, "Anna");
    EXPECT_EQ(result.copy, "cq de x");
    // Five characters sent, not counting spaces; four right and one wrong give 4 / 5 = 0.8.
    EXPECT_EQ(result.sentChars, 5);
    EXPECT_EQ(result.wrong, 1);
    EXPECT_EQ(result.characters.at(U'k'), (net::classmode::CharacterTally{1, 0, 1, 0, 0}));
    // The accuracy cell is formatted with the same function that is used elsewhere in training.
    EXPECT_EQ(learners->item(0, 2)->text(), training::formatPercent(0.8));
    EXPECT_FALSE(learners->item(0, 3)->text().isEmpty());
    // allTally sums over every learner's result; with one learner it carries the same single error
    // on k.
    EXPECT_EQ(instructor.roster().allTally().at(U'k').wrong, 1);

    // Kept in her history with the class, the replaced save gone.
    const auto checks = anna->training.history().store<training::CheckStore>().checks();
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].className, "class1");
    EXPECT_DOUBLE_EQ(checks[0].accuracy, 0.8);

    const QString csv = m_dir.filePath("class.csv");
    // The export path comes from this lambda in place of a file dialog.
    instructor.setExportPathPrompt([&] { return csv; });
    teacher->child<QPushButton>("exportCsv")->click();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A header line, one result line, and an empty string after the final CRLF make three parts.
    const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n");
    EXPECT_TRUE(teacher->status().startsWith("1 result written to "))
        << teacher->status().toStdString();
    ASSERT_EQ(lines.size(), 3) << lines.join('|').toStdString();
    // The line ends with the percentage, character counts and the copy; the fields before are only
    // partly checked.
    EXPECT_TRUE(lines[1].startsWith("learner-") && lines[1].contains(",Anna,t-") &&
                lines[1].endsWith(",80.0,5,4,1,0,0,cq de x"))
        << lines[1].toStdString();

    // Leaving says so to the instructor.
    anna->child<QPushButton>("disconnect")->click();
    ASSERT_TRUE(spinUntil([&] { return learners->item(0, 1)->text() == "no"; }));
    EXPECT_FALSE(anna->window().isConnected());
}

/// A learner on a library client of his own, as another program would be.
struct LearnerProbe {
    // The display name is the id in upper case, which is why the instructor's table shows the
    // probes' names in upper case.
    LearnerProbe(const QString& id, const net::classmode::BrokerAccount& account)
        : client(QStringLiteral("class1"), id, id.toUpper()) {
        // Keeps the last failure reason so tests can wait for the broker to refuse this client.
        QObject::connect(&client.link(), &net::classmode::MqttLink::failed,
                         [this](const QString& reason) { failure = reason; });
        client.open(account);
    }
    // Declared before failure but only connected in the constructor body, by which time both
    // exist.
    net::classmode::LearnerClient client;
    QString failure;
};

/// The instructor's table: each learner's name, "Connected" and "Last accuracy".
std::map<QString, QString> tableOf(QTableWidget* learners) {
    // Keyed by the name column, so two rows with the same name would leave only the last.
    std::map<QString, QString> shown;
    for (int row = 0; row < learners->rowCount(); ++row) {
        const auto cell = [&](int column) {
            // A cell with no item reads as empty, so a learner with no result shows as "yes ".
            return learners->item(row, column) ? learners->item(row, column)->text() : QString();
        };
        shown[cell(0)] = cell(1) + QLatin1Char(' ') + cell(2);
    }
    return shown;
}

// A result of 4 sent characters with the given number correct and the rest missed; 3 correct gives
// accuracy 0.75.
net::classmode::LearnerResult resultOf(const QString& name, std::int32_t correct) {
    net::classmode::LearnerResult result;
    result.textId = QStringLiteral("t1");
    result.name = name;
    result.accuracy = correct / 4.0;
    result.sentChars = 4;
    result.correct = correct;
    result.missed = 4 - correct;
    result.characters[U'k'] = {4, correct, 0, 4 - correct, 0};
    // A fixed time keeps the result the same on every run.
    result.copiedAt = QDateTime::fromMSecsSinceEpoch(1800000000000, Qt::UTC);
    return result;
}

TEST_F(ClassWindowTest, AnInstructorWhoRestartsMidClassSeesHisClass_AndAKilledLearnerShowsOffline) {
    auto teacher = participant("teacher.sqlite");
    teacher->connectAs(kInstructor, address(), "class1", m_broker->instructor().password);
    ASSERT_TRUE(spinUntil([&] { return teacher->window().isConnected(); }));

    // Anna's program runs in a process of its own; Bo and Cy on clients of their own.
    QProcess anna;
    anna.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The learner runs as a separate program, so killing it cuts the connection with no goodbye;
    // its arguments are the broker port, the class and the learner id.
    anna.start(QStringLiteral(CLASS_LEARNER_PROCESS),
               {QString::number(m_broker->plan().port), "class1", "learner-anna"});
    ASSERT_TRUE(anna.waitForStarted());
    // The password goes through standard input rather than the command line.
    anna.write((annasPassword() + QLatin1Char('\n')).toUtf8());
    LearnerProbe bo(QStringLiteral("bo"), m_broker->learner(QStringLiteral("bo")));
    LearnerProbe cy(QStringLiteral("cy"), m_broker->learner(QStringLiteral("cy")));
    auto* table = teacher->child<QTableWidget>("learners");
    // A longer wait of 10000 ms here, since a whole program has to start.
    ASSERT_TRUE(spinUntil([&] { return table->rowCount() == 3; }, 10000));
    bo.client.sendResult(resultOf(QStringLiteral("BO"), 3));
    cy.client.sendResult(resultOf(QStringLiteral("CY"), 2));
    const std::map<QString, QString> online = {
        {"LEARNER-ANNA", "yes "},
        {"BO", "yes " + training::formatPercent(0.75)},
        {"CY", "yes " + training::formatPercent(0.5)},
    };
    // The learner running as a separate program has sent no result, so its accuracy cell is empty.
    ASSERT_TRUE(spinUntil([&] { return tableOf(table) == online; }));

    // Her program dies without a word: her will says she is gone.
    anna.kill();
    ASSERT_TRUE(anna.waitForFinished());
    std::map<QString, QString> annaGone = online;
    annaGone["LEARNER-ANNA"] = "no ";
    ASSERT_TRUE(spinUntil([&] { return tableOf(table) == annaGone; }));

    // He closes his program and starts it again: the same class, the same results.
    teacher.reset();
    teacher = participant("teacher.sqlite");
    auto* again = teacher->child<QTableWidget>("learners");
    teacher->connectAs(kInstructor, address(), "class1", m_broker->instructor().password);
    ASSERT_TRUE(spinUntil([&] { return teacher->window().isConnected(); }));
    // After reconnecting, the table is rebuilt from what the broker still holds, offline learner
    // included.
    EXPECT_TRUE(spinUntil([&] { return tableOf(again) == annaGone; }))
        << again->rowCount() << " rows";
    // The two probe results, the learner that was killed having sent none.
    EXPECT_EQ(teacher->window().roster().allResults().size(), 2u);
}

TEST_F(ClassWindowTest, TheInstructorRemovesALearner_AndGivesAnotherANewPassword) {
    auto teacher = participant("teacher.sqlite");
    ClassWindow& window = teacher->window();
    // The instructor's window needs the broker's directory to change learner accounts.
    window.setBrokerDirectory(m_broker->plan().directory);
    std::vector<std::pair<QString, QString>> shown;
    // The new password is captured here in place of being shown to the user.
    window.setPasswordShown([&](const QString& learner, const QString& password) {
        shown.emplace_back(learner, password);
    });
    teacher->connectAs(kInstructor, address(), "class1", m_broker->instructor().password);
    ASSERT_TRUE(spinUntil([&] { return window.isConnected(); }));
    LearnerProbe bo(QStringLiteral("bo"), m_broker->learner(QStringLiteral("bo")));
    LearnerProbe cy(QStringLiteral("cy"), m_broker->learner(QStringLiteral("cy")));
    auto* table = teacher->child<QTableWidget>("learners");
    ASSERT_TRUE(spinUntil([&] {
        return tableOf(table) == std::map<QString, QString>{{"BO", "yes "}, {"CY", "yes "}};
    }));
    // Selects the row whose name column matches; several matching rows would leave the last one
    // selected.
    const auto select = [&](const QString& name) {
        for (int row = 0; row < table->rowCount(); ++row) {
            if (table->item(row, 0)->text() == name) table->selectRow(row);
        }
    };

    // With nothing selected the removal is refused with a hint.
    teacher->child<QPushButton>("removeLearner")->click();
    EXPECT_EQ(teacher->status(), "Select a learner in the list first.");
    select(QStringLiteral("BO"));
    teacher->child<QPushButton>("removeLearner")->click();
    EXPECT_EQ(teacher->status(), "bo was removed from the class: the broker refuses him now.");
    // The removed learner's live connection must be cut, not only refused on its next attempt.
    ASSERT_TRUE(spinUntil([&] { return !bo.failure.isEmpty(); })) << "still connected";
    // The broker's refusal reason may be worded either way, depending on where it is reported.
    EXPECT_TRUE(bo.failure.contains("not authorised") ||
                bo.failure.contains("bad user name or password"))
        << bo.failure.toStdString();
    // The removed learner stays in the table as not connected.
    EXPECT_TRUE(spinUntil([&] { return tableOf(table)["BO"] == "no "; }));

    select(QStringLiteral("CY"));
    teacher->child<QPushButton>("newPassword")->click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "cy");
    // The new password differs from the one the broker first set.
    EXPECT_NE(shown[0].second, m_broker->learnerPassword(QStringLiteral("cy")));
    EXPECT_EQ(teacher->status(), "cy has a new password; his old one is refused now.");
    // A fresh client with the old password must be refused.
    LearnerProbe old(QStringLiteral("cy"), m_broker->learner(QStringLiteral("cy")));
    ASSERT_TRUE(spinUntil([&] { return !old.failure.isEmpty(); }));
    net::classmode::BrokerAccount renewed = m_broker->learner(QStringLiteral("cy"));
    renewed.password = shown[0].second;
    // The same account with the new password connects.
    LearnerProbe back(QStringLiteral("cy"), renewed);
    EXPECT_TRUE(spinUntil([&] { return back.client.link().isConnected(); }))
        << back.failure.toStdString();
}

TEST_F(ClassWindowTest, BadInputIsRefusedWithAReason_AndAnUnreachableBrokerWithinTheWait) {
    auto p = participant("h.sqlite");
    ClassWindow& window = p->window();
    struct Case {
        int role;
        const char* address;
        const char* className;
        const char* password;
        const char* name;
        const char* said;  // a part of the status line
    };
    const std::string good = address().toStdString();
    // Each case is copied by value from the list; each must be refused before any connection
    // begins.
    for (const Case c : {
             Case{kInstructor, good.c_str(), "", "pw", "", "Enter the class name"},
             Case{kInstructor, good.c_str(), "a/b", "pw", "", "\"a/b\" is not valid"},
             Case{kInstructor, "my host:1883", "class1", "pw", "", "not a host name"},
             Case{kInstructor, "127.0.0.1:99999", "class1", "pw", "", "1 to 65535"},
             Case{kInstructor, good.c_str(), "class1", "", "", "instructor's password"},
             Case{kLearner, good.c_str(), "class1", "pw", "", "display name"},
             Case{kLearner, good.c_str(), "class1", "", "Bo", "learners' password"},
         }) {
        SCOPED_TRACE(c.said);
        p->connectAs(c.role, QString::fromUtf8(c.address), QString::fromUtf8(c.className),
                     QString::fromUtf8(c.password), QString::fromUtf8(c.name));
        EXPECT_TRUE(p->status().contains(QString::fromUtf8(c.said))) << p->status().toStdString();
        // A refused form starts nothing, so connect stays enabled.
        EXPECT_TRUE(p->child<QPushButton>("connect")->isEnabled()) << "nothing started";
    }

    // The learner-name field is checked separately: empty, the reserved instructor name, and a
    // name with a space are each refused.
    for (const auto& [learnerName, said] :
         {std::pair{"", "Enter the learner name your instructor gave you"},
          std::pair{"instructor", "\"instructor\" is not valid"},
          std::pair{"a b", "\"a b\" is not valid"}}) {
        SCOPED_TRACE(said);
        p->child<QLineEdit>("learnerName")->setText(QString::fromUtf8(learnerName));
        p->connectAs(kLearner, address(), "class1", "pw", "Bo");
        EXPECT_TRUE(p->status().contains(QString::fromUtf8(said))) << p->status().toStdString();
        EXPECT_TRUE(p->child<QPushButton>("connect")->isEnabled()) << "nothing started";
    }
    // A valid learner name is restored so the later learner cases pass validation.
    p->child<QLineEdit>("learnerName")->setText("learner-anna");

    // A well-formed form with a wrong password reaches the broker and is refused there.
    p->connectAs(kLearner, address(), "class1", "wrong", "Bo");
    ASSERT_TRUE(spinUntil([&] { return p->status().startsWith("Not connected"); }));
    EXPECT_TRUE(p->status().contains("not authorised") ||
                p->status().contains("bad user name or password"))
        << p->status().toStdString();
    // Connect is enabled again once the failed attempt has ended.
    ASSERT_TRUE(spinUntil([&] { return p->child<QPushButton>("connect")->isEnabled(); }));

    EXPECT_FALSE(p->child<QPushButton>("send")->isEnabled());
    // Called directly, bypassing the disabled button, to show that the window itself refuses.
    window.sendToClass();
    EXPECT_EQ(p->status(), "Connect to the class first.");

    // With the broker stopped, connecting can only time out.
    m_broker->stop();
    // A short wait of 600 ms keeps the test fast; the status must then report it as 0.6 s.
    window.setConnectTimeoutMs(600);
    QElapsedTimer clock;
    clock.start();
    p->connectAs(kInstructor, address(), "class1", "pw");
    EXPECT_TRUE(p->status().startsWith("Connecting to 127.0.0.1:"));
    ASSERT_TRUE(spinUntil([&] { return p->status().startsWith("Not connected"); }));
    // Well under 3000 ms, so the short timeout was honored rather than a longer default.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(p->status().contains("within 0.6 s")) << p->status().toStdString();
    EXPECT_TRUE(p->child<QPushButton>("connect")->isEnabled());
    // The password field hides what is typed.
    EXPECT_TRUE(p->child<QLineEdit>("password")->echoMode() == QLineEdit::Password);
}

TEST_F(ClassWindowTest, KeepsItsFieldsButNeverThePassword) {
    {
        auto p = participant("h.sqlite");
        p->connectAs(kLearner, address(), "class1", annasPassword(), "Anna");
        ASSERT_TRUE(spinUntil([&] { return p->window().isConnected(); }))
            << p->status().toStdString();
    }
    // The settings file the program writes, inside the temporary directory.
    QFile settings(m_settings.filePath("dravelkine/dravelkine.conf"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly)) << settings.fileName().toStdString();
    const QByteArray kept = settings.readAll();
    EXPECT_TRUE(kept.contains("Anna")) << kept.toStdString();
    // The password must not appear anywhere in the kept file.
    EXPECT_FALSE(kept.contains(annasPassword().toUtf8())) << kept.toStdString();
    auto again = participant("h.sqlite");
    EXPECT_EQ(again->child<QComboBox>("role")->currentIndex(), kLearner);
    EXPECT_EQ(again->child<QLineEdit>("brokerAddress")->text(), address());
    EXPECT_EQ(again->child<QLineEdit>("className")->text(), "class1");
    EXPECT_EQ(again->child<QLineEdit>("displayName")->text(), "Anna");
    // Only the password comes back empty; every other field is restored.
    EXPECT_TRUE(again->child<QLineEdit>("password")->text().isEmpty());
    // The label follows the restored role.
    EXPECT_EQ(again->child<QLabel>("passwordLabel")->text(), "Learner password:");
    EXPECT_EQ(again->child<QLineEdit>("learnerName")->text(), "learner-anna");
    // The hint for a learner says that each learner has a password of their own.
    EXPECT_TRUE(again->child<QLabel>("passwordHint")->text().contains("a password of your own"));
}

TEST_F(ClassWindowTest, ALearnersWindowIsAsTallAsItsContent_AnInstructorsHasRoomForTheClass) {
    auto anna = participant("a.sqlite");
    anna->child<QComboBox>("role")->setCurrentIndex(kLearner);
    ClassWindow& window = anna->window();
    window.show();
    // Lets the layout settle before heights are measured.
    QApplication::processEvents();
    // At the window's own size the learner's box is as tall as its text, the rest left below.
    auto* box = anna->child<QGroupBox>("learnerBox");
    ASSERT_TRUE(box->isVisible());
    // The learner's box must not stretch past what its content asks for.
    EXPECT_LE(box->height(), box->sizeHint().height());
    // And the window no taller than what it shows.
    EXPECT_LE(window.height(), window.sizeHint().height());
    // Kept to compare against the instructor's layout.
    const int learnerHeight = window.height();
    anna->child<QComboBox>("role")->setCurrentIndex(kInstructor);
    QApplication::processEvents();
    // Switching to instructor grows the window again to make room for the class table.
    EXPECT_GT(window.height(), learnerHeight) << "room again for the class";
}

TEST_F(ClassWindowTest, AnInstructorsWindowShowsAClassOfSixWithoutScrolling) {
    auto teacher = participant("t.sqlite");
    ClassWindow& window = teacher->window();
    window.show();
    QApplication::processEvents();
    auto* learners = teacher->child<QTableWidget>("learners");
    // Six rows are filled by hand, with no class connected.
    learners->setRowCount(6);
    for (int row = 0; row < 6; ++row) {
        learners->setItem(row, 0, new QTableWidgetItem(QStringLiteral("Learner %1").arg(row)));
    }
    QApplication::processEvents();
    // Checks that every row is visible without scrolling at the window's own size.
    uitest::expectEveryRowShown(learners);
}

}  // namespace
}  // namespace ui
