// Brings every window of the program into the state the manual describes and writes a
// picture of each; draws a terminal picture of a command's transcript. Run by
// scripts/screenshots.sh, which gives it private settings, history and fonts.
//
//   screenshot_tour OUTDIR [NAME.png...]    the windows' pictures (all, or those named)
//   screenshot_tour --one-day OUTDIR        the copy check's history of two checks on one day
//   screenshot_tour --terminal TRANSCRIPT OUT.png
//   screenshot_tour --list                  the windows' pictures' names
//
// A new window's picture is one function below that opens the window by its menu action,
// sets its controls by their objectName and returns grabbed(window), and one line in kShots.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimeZone>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TerminalPicture.h"
#include "TourOutput.h"
#include "engine/PracticeText.h"
#include "net/classmode/ClassClient.h"
#include "support/PrivateBroker.h"
#include "training/CheckStore.h"
#include "training/CopyCheck.h"
#include "training/DrillStore.h"
#include "training/HistoryDatabase.h"
#include "training/KochCourse.h"
#include "ui/classroom/ClassWindow.h"
#include "ui/main/ProgramIcon.h"
#include "ui/main/TForm1.h"
#include "ui/network/TForm2.h"

namespace tour {
namespace {

// Every wait of the tour ends by this [ms], done or not.
constexpr int kWaitMs = 10000;

// The main window's text for its picture.
const QString kPracticeText = QStringLiteral(
    "cq cq cq de dl2kw dl2kw pse k\n"
    "the quick brown fox jumps over the lazy dog 1234567890\n"
    "qth berlin, rig 100 w, ant dipole. tnx fer qso 73");

// Times for the seeded history, all in one month and in UTC, so the pictures do not depend on the
// machine's time zone.
QDateTime at(int day, int hour, int minute) {
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute), QTimeZone::utc());
}

// Runs the event loop until done returns true, or gives up after kWaitMs, says what it waited for
// and returns false. Most callers ignore the result and take the picture as it stands.
bool waitFor(const std::function<bool()>& done, const char* what) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > kWaitMs) {
            std::fprintf(stderr, "screenshot_tour: gave up waiting for %s\n", what);
            return false;
        }
        // Each pass handles events for up to 20 ms, then qWait lets timers and sockets run.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

// Reports a window that was not exposed in time, but carries on.
void expose(QWidget& window) {
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "screenshot_tour: %s was not shown\n",
                     qPrintable(window.objectName()));
    }
}

// Five short waits, so queued layout and paint events are done before a grab.
void settle() {
    for (int i = 0; i < 5; ++i) QTest::qWait(20);
}

// Finds a child by object name or throws runtime_error; runTour catches this and counts the
// picture as failed.
template <typename T>
T& child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QLatin1String(name));
    if (found == nullptr) {
        throw std::runtime_error(window.objectName().toStdString() + " has no " + name);
    }
    return *found;
}

// Groups of five from characters, the same every time.
std::string groupsOf(std::string_view characters, int groups, unsigned seed) {
    std::string text;
    for (int g = 0; g < groups; ++g) {
        if (g > 0) text += ' ';
        for (int i = 0; i < 5; ++i) {
            // A linear congruential step; bits 16 and up choose the next character, so a given
            // seed always gives the same groups.
            seed = seed * 1103515245u + 12345u;
            text += characters[(seed >> 16) % characters.size()];
        }
    }
    return text;
}

// The copy of sent with the characters at the positions in wrongAt (0-based, spaces
// included) typed as 'e', and the last missing characters left out.
std::string copyOf(const std::string& sent, std::vector<std::size_t> wrongAt, std::size_t missing) {
    // missing is capped at the length of sent, so a larger value leaves an empty copy and does not
    // underflow.
    std::string copy = sent.substr(0, sent.size() - std::min(missing, sent.size()));
    for (std::size_t at : wrongAt) {
        // Spaces and positions past the shortened copy are skipped, and an 'e' becomes 't', so a
        // listed letter is always wrong. For example, copyOf("abc de", {1, 3}, 2) gives "aec ".
        if (at < copy.size() && copy[at] != ' ') copy[at] = copy[at] == 'e' ? 't' : 'e';
    }
    return copy;
}

// One check to seed: when it was made, its speeds, its lesson if any, the sent and copied texts,
// and a conditions text.
struct SeededCheck {
    QDateTime checkedAt;
    std::int32_t wpm;
    std::int32_t spacingWpm;
    std::optional<std::int32_t> lesson;
    std::string sent;
    std::string copy;
    QString conditions;
};

void saveChecks(training::HistoryDatabase& history, const std::vector<SeededCheck>& checks) {
    auto& store = history.store<training::CheckStore>();
    for (const SeededCheck& seeded : checks) {
        training::CheckEntry entry;
        entry.checkedAt = seeded.checkedAt;
        entry.settings.wpm = seeded.wpm;
        entry.settings.spacingWpm = seeded.spacingWpm;
        entry.lesson = seeded.lesson;
        // Only lesson checks get a pass mark.
        if (seeded.lesson) entry.passMark = 0.9;
        entry.sentRecord = seeded.sent;
        entry.copy = QString::fromStdString(seeded.copy);
        // Marked with checkCopy from the sent and copied texts, so the stored result fits them.
        entry.result = training::checkCopy(seeded.sent, seeded.copy);
        entry.conditions = seeded.conditions;
        store.save(entry);
    }
}

// Ten groups of five from the characters of lesson n.
std::string lesson(std::int32_t n, unsigned seed) {
    return groupsOf(training::lessonCharacters(n), 10, seed);
}

// A learner's first week of the course, a free text between the lessons.
void seedHistory(training::HistoryDatabase& history) {
    // Each lesson text has its own seed, so repeated lessons differ, yet every run of the tour
    // seeds the same texts.
    const std::string l1 = lesson(1, 1), l2 = lesson(2, 2), l3a = lesson(3, 3), l3b = lesson(3, 4),
                      l4 = lesson(4, 5), l5a = lesson(5, 6), l5b = lesson(5, 7), l6 = lesson(6, 8);
    const std::string qso = "cq cq de dl2kw dl2kw pse k";
    const std::string weak = "rst 579 579 name ute ute qth berlin";
    // Ten checks over five days, with lessons 1 to 6 and two free texts; one free text carries
    // conditions.
    saveChecks(history,
               {
                   {at(2, 18, 5), 20, 10, 1, l1, copyOf(l1, {7}, 0), {}},
                   {at(2, 18, 40), 20, 10, 2, l2, copyOf(l2, {3, 20}, 0), {}},
                   {at(3, 19, 10), 20, 10, 3, l3a, copyOf(l3a, {1, 9, 14, 30}, 4), {}},
                   {at(3, 19, 35), 20, 10, 3, l3b, copyOf(l3b, {12, 40}, 0), {}},
                   {at(4, 18, 20), 15, 15, std::nullopt, qso, copyOf(qso, {13, 15}, 0), {}},
                   {at(4, 18, 50), 20, 10, 4, l4, copyOf(l4, {8, 27}, 2), {}},
                   {at(5, 19, 0), 20, 12, 5, l5a, copyOf(l5a, {2, 19, 33, 44}, 3), {}},
                   {at(5, 19, 30), 20, 12, 5, l5b, copyOf(l5b, {25, 50}, 0), {}},
                   {at(6, 18, 15), 15, 15, std::nullopt, weak, copyOf(weak, {4, 12, 22}, 0),
                    QStringLiteral("weak signal, noise at 3 dB SNR")},
                   {at(6, 18, 45), 20, 12, 6, l6, copyOf(l6, {6, 17, 38}, 0), {}},
               });
}

// Two checks on the same day, for the --one-day picture.
void seedOneDay(training::HistoryDatabase& history) {
    const std::string l1 = lesson(1, 1), l2 = lesson(2, 2);
    saveChecks(history, {{at(2, 18, 5), 20, 10, 1, l1, copyOf(l1, {7}, 0), {}},
                         {at(2, 19, 40), 20, 10, 2, l2, copyOf(l2, {3, 20, 33}, 0), {}}});
}

void seedDrills(training::HistoryDatabase& history) {
    struct Run {
        QDateTime ranAt;
        std::int32_t topWpm, finalWpm;
        std::int64_t score;
        double accuracy;
    };
    // Six callsign runs in which the top speed, score and accuracy rise from one run to the next.
    const Run runs[] = {
        {at(2, 20, 10), 24, 22, 1480, 0.78}, {at(3, 20, 0), 26, 24, 1710, 0.82},
        {at(3, 20, 25), 27, 25, 1905, 0.84}, {at(4, 19, 30), 28, 28, 2140, 0.86},
        {at(5, 20, 5), 30, 27, 2365, 0.88},  {at(6, 19, 20), 31, 30, 2610, 0.90},
    };
    auto& store = history.store<training::DrillStore>();
    for (const Run& run : runs) {
        training::SavedDrillRun saved;
        saved.ranAt = run.ranAt;
        saved.mode = training::DrillMode::Callsigns;
        saved.startWpm = 20;
        saved.topWpm = run.topWpm;
        saved.finalWpm = run.finalWpm;
        saved.score = run.score;
        saved.accuracy = run.accuracy;
        store.save(saved);
    }
}

/// The windows as main() makes them, over a silent output, and what the pictures need.
class Tour {
public:
    // The network window is given the main window for its first two arguments and as its parent.
    // The main window is then told of the network window and shown before any picture is taken.
    Tour() : form(output, output), network(form, form, &form) {
        form.attachNetworkWindow(&network, &network);
        form.show();
        expose(form);
    }
    // Learner clients go first, then the network window is detached from the main window before
    // the members are destroyed.
    ~Tour() {
        learners.clear();
        form.attachNetworkWindow(nullptr, nullptr);
    }

    // Triggers the menu action by object name, then finds the window it opened as a named child of
    // the main window.
    QWidget& open(const char* action, const char* window) {
        child<QAction>(form, action).trigger();
        QWidget& opened = child<QWidget>(form, window);
        expose(opened);
        settle();
        return opened;
    }

    void playPracticeText() {
        child<QPushButton>(form, "Button1").click();
        // Button1 starts the playback; this waits until the sender reports it is no longer
        // running.
        waitFor([&] { return !form.senderState().Running; }, "the end of the playback");
        settle();
    }

    // Made on first use with the class name and five learner IDs; later calls return the same
    // broker.
    testsupport::PrivateBroker& broker() {
        if (!m_broker)
            m_broker = std::make_unique<testsupport::PrivateBroker>(
                kClass, -1,
                QStringList{"learner-anna", "learner-ben", "learner-chloe", "learner-dimitri",
                            "learner-erik"});
        return *m_broker;
    }
    QString brokerAddress() {
        // The loopback address with the instructor's port; calling this starts the broker if it is
        // not running yet.
        return QStringLiteral("127.0.0.1:%1").arg(broker().instructor().port);
    }

    static inline const QString kClass = QStringLiteral("morse-club");

    TourOutput output;
    ui::TForm1 form;
    ui::TForm2 network;
    std::vector<std::unique_ptr<net::classmode::LearnerClient>> learners;

private:
    std::unique_ptr<testsupport::PrivateBroker> m_broker;
};

// Shows the window, waits until it is exposed and settled, then grabs it as drawn.
QPixmap grabbed(QWidget& window) {
    window.show();
    expose(window);
    settle();
    return window.grab();
}

// --- One function per picture: brings its window into its state and grabs it. ---

QPixmap mainWindow(Tour& t) {
    // Memo1 is the main window's text box that holds the practice text.
    child<QPlainTextEdit>(t.form, "Memo1").setPlainText(kPracticeText);
    return grabbed(t.form);
}

QPixmap networkQso(Tour& t) {
    // This action shows the network window, which is a member of the Tour, so it is exposed
    // directly instead of being looked up.
    child<QAction>(t.form, "ools1").trigger();
    expose(t.network);
    settle();
    // A documentation address in place of this machine's, fitted as the window fits its own.
    auto& address = child<QLabel>(t.network, "Label5");
    address.setText(QStringLiteral("192.0.2.15"));
    address.adjustSize();
    child<QLineEdit>(t.network, "Edit4").setText(QStringLiteral("192.0.2.27"));
    child<QPlainTextEdit>(t.network, "Memo1")
        .setPlainText(QStringLiteral("cq de dl2kw, tonight's practice at 20 wpm"));
    return grabbed(t.network);
}

QPixmap aboutBox(Tour& t) {
    QPixmap picture;
    // Taken while the box waits for its OK; whatever is modal then is closed, so the tour
    // goes on.
    QTimer::singleShot(0, [&] {
        // picture is captured by reference and filled in from the event loop while the box waits
        // for its OK.
        waitFor([] { return QApplication::activeModalWidget() != nullptr; }, "the About box");
        QWidget* modal = QApplication::activeModalWidget();
        // Grabbed only when the modal widget is a message box; otherwise picture stays null and
        // save() reports a failure.
        if (qobject_cast<QMessageBox*>(modal) != nullptr) picture = grabbed(*modal);
        // Closing the box ends its wait, so the trigger below returns.
        if (modal != nullptr) modal->close();
    });
    child<QAction>(t.form, "AboutDravelkine1").trigger();
    return picture;
}

QPixmap copyCheckHistory(Tour& t) {
    QWidget& window = t.open("Copycheck1", "CopyCheckWindow");
    // Tab 1 shows the history.
    child<QTabWidget>(window, "tabs").setCurrentIndex(1);
    return grabbed(window);
}

QPixmap copyCheck(Tour& t) {
    child<QPlainTextEdit>(t.form, "Memo1")
        .setPlainText(QStringLiteral("cq de dl2kw dl2kw = rst 599 qth berlin k"));
    QWidget& window = t.open("Copycheck1", "CopyCheckWindow");
    // Tab 0 shows the check; the history tab may still be current from an earlier picture.
    child<QTabWidget>(window, "tabs").setCurrentIndex(0);
    // The text is played first, so the copy check has something sent to compare the copy against.
    t.playPracticeText();
    // A wrong call sign, a missed figure and a word not heard.
    child<QPlainTextEdit>(window, "copyBox")
        .setPlainText(QStringLiteral("cq de dl2kv dl2kw = rst 59 qth k"));
    child<QPushButton>(window, "checkButton").click();
    return grabbed(window);
}

QPixmap kochCourse(Tour& t) {
    QWidget& window = t.open("Kochcourse1", "KochCourseWindow");
    child<QSpinBox>(window, "lesson").setValue(5);
    return grabbed(window);
}

QPixmap speedDrillHistory(Tour& t) {
    QWidget& window = t.open("Speeddrill1", "SpeedDrillWindow");
    child<QTabWidget>(window, "tabs").setCurrentIndex(1);
    return grabbed(window);
}

QPixmap speedDrill(Tour& t) {
    QWidget& window = t.open("Speeddrill1", "SpeedDrillWindow");
    child<QTabWidget>(window, "tabs").setCurrentIndex(0);
    // Mode index 0 and a run of eight items.
    child<QComboBox>(window, "mode").setCurrentIndex(0);
    child<QSpinBox>(window, "runLength").setValue(8);
    auto& answer = child<QLineEdit>(window, "answer");
    auto& speed = child<QLabel>(window, "speed");
    // Drops anything kept before the run, so the first decode reads only the first item.
    t.output.forget();
    child<QPushButton>(window, "startButton").click();
    // Items 3 and 6 are answered wrong, the others right.
    for (int item = 1; item <= 8 && answer.isEnabled(); ++item) {
        // The speed is the second space-separated word of the label, so "x 24 wpm" gives 24.
        const int wpm = speed.text().section(QLatin1Char(' '), 1, 1).toInt();
        // An item has been keyed once no character followed for longer than the drill's
        // step (half a character gap, 1800 / wpm ms).
        const int stepMs = 1800 / std::max(wpm, 1);
        // 100 ms beyond the step: at 24 wpm the step is 75 ms, so 175 ms of quiet marks the item
        // as keyed.
        if (!waitFor([&] { return t.output.quietAfterKeying(stepMs + 100); }, "a drill item")) {
            break;
        }
        std::string heard = t.output.decode(wpm);
        // The last character is dropped from items 3 and 6, so those answers are wrong.
        if (item == 3 || item == 6) heard = heard.substr(0, heard.size() - 1);
        // Cleared before answering, so the next item's tones are read on their own.
        t.output.forget();
        answer.setText(QString::fromStdString(heard).toUpper());
        QTest::keyClick(&answer, Qt::Key_Return);
    }
    waitFor([&] { return !answer.isEnabled(); }, "the end of the run");
    return grabbed(window);
}

QPixmap manual(Tour& t) {
    QWidget& window = t.open("Manual1", "ManualWindow");
    // A fixed size, so the picture does not depend on the window's default size.
    window.resize(820, 640);
    // A section with a picture reads better than the contents list at the top.
    child<QTextBrowser>(window, "manualText").scrollToAnchor(QStringLiteral("koch-course"));
    return grabbed(window);
}

QPixmap bandConditions(Tour& t) {
    QWidget& window = t.open("Bandconditions1", "BandConditionsWindow");
    auto& preset = child<QComboBox>(window, "preset");
    // Chosen as from the list: the window applies a preset when one is activated.
    const int weakSignal = preset.findText(QStringLiteral("Weak signal"));
    // setCurrentIndex does not emit activated, so the signal is emitted here by hand for the
    // window to apply the preset.
    preset.setCurrentIndex(weakSignal);
    emit preset.activated(weakSignal);
    return grabbed(window);
}

QPixmap classInstructor(Tour& t) {
    using namespace net::classmode;
    // The broker is started before the window connects to it.
    testsupport::PrivateBroker& broker = t.broker();
    QWidget& window = t.open("Class1", "ClassWindow");
    // Index 0 is the role that uses the instructor's password; classLearner picks index 1 and
    // fills in a learner's name.
    child<QComboBox>(window, "role").setCurrentIndex(0);
    child<QLineEdit>(window, "brokerAddress").setText(t.brokerAddress());
    child<QLineEdit>(window, "className").setText(Tour::kClass);
    child<QLineEdit>(window, "password").setText(broker.instructor().password);
    child<QPushButton>(window, "connect").click();
    auto& status = child<QLabel>(window, "status");
    waitFor([&] { return status.text().startsWith(QLatin1String("Connected")); },
            "the instructor's connection");

    const QString sent = QStringLiteral("cq de dl2kw = rst 599 qth berlin = name ute k");
    struct Learner {
        const char* name;
        QString copy;
    };
    const Learner learners[] = {
        {"Anna", QStringLiteral("cq de dl2kw = rst 599 qth berlin = name ute k")},
        {"Ben", QStringLiteral("cq de dl2kv = rst 559 qth berlin = name ute")},
        {"Chloe", QStringLiteral("cq de dl2kw = rst 599 qth bedlin = nam ute k")},
        {"Dimitri", QStringLiteral("cq de d2kw = rst 5nn qth berl = name ute k")},
    };
    int results = 0;
    for (const Learner& learner : learners) {
        // The ID is "learner-" plus the name in lower case, so "Anna" becomes "learner-anna", one
        // of the broker's accounts.
        auto client = std::make_unique<LearnerClient>(
            Tour::kClass, QStringLiteral("learner-%1").arg(QLatin1String(learner.name)).toLower(),
            QString::fromLatin1(learner.name));
        QObject::connect(client.get(), &LearnerClient::textReceived,
                         [&results, client = client.get(), learner](const ClassText& text) {
                             training::CheckEntry entry;
                             entry.result = training::checkCopy(engine::toCp1252(text.text),
                                                                engine::toCp1252(learner.copy));
                             entry.copy = learner.copy;
                             // Check times fall 95 s after the text was sent plus 7 s per earlier
                             // result: 95, 102, 109 and 116 s.
                             entry.checkedAt = text.sentAt.addSecs(95 + 7 * results);
                             client->sendResult(ui::learnerResultOf(
                                 entry, text.id, QString::fromLatin1(learner.name)));
                             ++results;
                         });
        // Opens the connection with what the broker gives for this learner ID.
        client->open(broker.learner(client->learnerId()));
        // Kept in the Tour, so the clients outlive this function and stay connected for the
        // picture.
        t.learners.push_back(std::move(client));
    }
    auto& table = child<QTableWidget>(window, "learners");
    // Waits for four rows, one per learner, before the text is sent.
    waitFor([&] { return table.rowCount() == 4; }, "the learners");
    child<QPlainTextEdit>(window, "classText").setPlainText(sent);
    child<QPushButton>(window, "send").click();
    waitFor([&] { return results == 4; }, "the learners' results");
    waitFor(
        [&] {
            for (int row = 0; row < table.rowCount(); ++row) {
                // Every row needs a non-empty column 2 before the picture is taken.
                if (table.item(row, 2) == nullptr || table.item(row, 2)->text().isEmpty()) {
                    return false;
                }
            }
            return true;
        },
        "the results in the table");
    // One learner has left since.
    t.learners.back()->close();
    waitFor(
        [&] {
            for (int row = 0; row < table.rowCount(); ++row) {
                // A row showing "no" in column 1 is the learner who left.
                if (table.item(row, 1) && table.item(row, 1)->text() == QLatin1String("no")) {
                    return true;
                }
            }
            return false;
        },
        "a learner leaving");
    return grabbed(window);
}

QPixmap classLearner(Tour& t) {
    QWidget& window = t.open("Class1", "ClassWindow");
    // The instructor's connection and the learners from the previous picture are ended first, so
    // this window can join as a learner.
    child<QPushButton>(window, "disconnect").click();
    t.learners.clear();
    child<QComboBox>(window, "role").setCurrentIndex(1);
    child<QLineEdit>(window, "brokerAddress").setText(t.brokerAddress());
    child<QLineEdit>(window, "className").setText(Tour::kClass);
    child<QLineEdit>(window, "learnerName").setText(QStringLiteral("learner-erik"));
    child<QLineEdit>(window, "password")
        .setText(t.broker().learnerPassword(QStringLiteral("learner-erik")));
    child<QLineEdit>(window, "displayName").setText(QStringLiteral("Erik"));
    child<QPushButton>(window, "connect").click();
    // The class's current text comes as he connects and plays as a lesson.
    auto& status = child<QLabel>(window, "status");
    // The status mentions the Check button once the class text has played.
    waitFor([&] { return status.text().contains(QLatin1String("press \"Check\"")); },
            "the class text to play");
    QWidget& copyCheck = child<QWidget>(t.form, "CopyCheckWindow");
    // The copy is typed into the copy check window, which is found under the main window.
    child<QPlainTextEdit>(copyCheck, "copyBox")
        .setPlainText(QStringLiteral("cq de dl2kw = rst 599 qth berlin = name uta k"));
    child<QPushButton>(copyCheck, "checkButton").click();
    // Waits for the status to report that the result was sent.
    waitFor([&] { return status.text().contains(QLatin1String("was sent")); },
            "the learner's result");
    return grabbed(window);
}

// A picture's file name and the function that takes it.
struct Shot {
    const char* file;
    QPixmap (*take)(Tour&);
};

// In the order they are taken: each leaves the history as the next one expects it.
const Shot kShots[] = {
    {"main-window.png", mainWindow},
    {"network-qso.png", networkQso},
    {"about.png", aboutBox},
    {"copy-check-history.png", copyCheckHistory},
    {"copy-check.png", copyCheck},
    {"koch-course.png", kochCourse},
    {"speed-drill-history.png", speedDrillHistory},
    {"speed-drill.png", speedDrill},
    {"band-conditions.png", bandConditions},
    {"class-instructor.png", classInstructor},
    {"class-learner.png", classLearner},
    {"manual.png", manual},
};

// A null picture counts as a failure; on success the path is printed on stdout.
bool save(const QPixmap& picture, const QString& path) {
    if (picture.isNull() || !picture.save(path, "PNG")) {
        std::fprintf(stderr, "screenshot_tour: could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The history is seeded in its own scope, so that database object is destroyed before the Tour's
// windows are made.
int runTour(const QString& outDir, const QStringList& only, bool oneDay) {
    {
        training::HistoryDatabase history;
        if (oneDay) {
            seedOneDay(history);
        } else {
            seedHistory(history);
            seedDrills(history);
        }
    }
    Tour tour;
    if (oneDay) {
        // The one-day run takes only the copy check history picture, under a file name of its own.
        return save(copyCheckHistory(tour),
                    outDir + QStringLiteral("/copy-check-history-one-day.png"))
                   ? 0
                   : 1;
    }
    int failures = 0;
    for (const Shot& shot : kShots) {
        const QString file = QString::fromLatin1(shot.file);
        // When names are given, only those pictures are taken, still in the order of kShots.
        if (!only.isEmpty() && !only.contains(file)) continue;
        // A missing child throws; the picture is counted as failed and the tour goes on.
        try {
            if (!save(shot.take(tour), outDir + QLatin1Char('/') + file)) ++failures;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "screenshot_tour: %s: %s\n", shot.file, error.what());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace tour

// Exit codes: 0 when every picture was written, 1 on any failure, 2 on wrong usage.
int main(int argc, char* argv[]) {
    // The offscreen platform says of every window raised that it cannot raise it.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg && text.startsWith(QLatin1String("This plugin does not support")))
            return;
        std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    // --list is handled before QApplication exists, so it needs no display.
    if (argc == 2 && std::string_view(argv[1]) == "--list") {
        for (const tour::Shot& shot : tour::kShots) std::printf("%s\n", shot.file);
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setWindowIcon(ui::programIcon());
    QStringList args = QApplication::arguments().mid(1);
    // --terminal needs exactly a transcript and an output path; the transcript is read as UTF-8.
    if (args.size() == 3 && args[0] == QLatin1String("--terminal")) {
        QFile transcript(args[1]);
        if (!transcript.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "screenshot_tour: cannot read %s\n", qPrintable(args[1]));
            return 1;
        }
        return tour::save(QPixmap::fromImage(
                              tour::terminalPicture(QString::fromUtf8(transcript.readAll()))),
                          args[2])
                   ? 0
                   : 1;
    }
    // --one-day is recognised only as the first argument and is removed, so args[0] is then the
    // output directory.
    const bool oneDay = !args.isEmpty() && args[0] == QLatin1String("--one-day");
    if (oneDay) args.removeFirst();
    if (args.isEmpty()) {
        std::fprintf(stderr,
                     "usage: screenshot_tour [--one-day] OUTDIR [NAME.png...]\n"
                     "       screenshot_tour --terminal TRANSCRIPT OUT.png\n");
        return 2;
    }
    // The output directory and any missing parents are made before the tour starts.
    if (!QDir().mkpath(args[0])) return 1;
    return tour::runTour(args[0], args.mid(1), oneDay);
}
