/*
 * Tests the speed-drill window, driven through a TrainingCoordinator over a virtual session whose
 * output records a timeline of tones, waits, beeps and speech. keyedText turns tones back into
 * characters by comparing each one to the dot and dash the settings and speed would give, ending a
 * character at each wait longer than an element gap. The fixture remembers how far the timeline
 * has been read, so items and beeps are taken in the order they were keyed. Tests go through
 * answers, replays, Escape and mode changes, and check the labels, beeps and the runs stored in
 * DrillStore.
 */
#include "SpeedDrillWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <map>

#include "CourseStore.h"
#include "DrillItems.h"
#include "DrillStore.h"
#include "EventLoop.h"
#include "MorseTable.h"
#include "Timing.h"
#include "TrainingCoordinator.h"
#include "VirtualSession.h"

namespace ui {
namespace {

using testsupport::TimelineEvent;

// What the output keyed from event first on, read back as text at wpm with settings' tone,
// volume and sampling rate; "?" for a tone of any other length or sound.
std::string keyedText(const std::vector<TimelineEvent>& timeline, std::size_t first,
                      const engine::KeyingSettings& settings, std::int32_t wpm) {
    // Character and overall speed are both set to wpm, so the gaps are those of plain keying at
    // that speed.
    const engine::ElementTiming timing = engine::elementTiming(settings.device, wpm, wpm);
    // Reference events built with the same tone, amplitude and rate: a keyed tone is a dot or dash
    // only if it is equal to one of these in every field.
    const TimelineEvent dot =
        TimelineEvent::tone(settings.toneHz, timing.dotMs, settings.amplitude, settings.sampleRate);
    const TimelineEvent dash = TimelineEvent::tone(settings.toneHz, timing.dashMs,
                                                   settings.amplitude, settings.sampleRate);
    // Maps each dot-dash pattern to its uppercase character, the form the tests compare items in.
    std::map<std::string_view, char> characters;
    for (const engine::MorseEntry& entry : engine::MorseTable::Entries()) {
        characters[entry.morse.pattern] = static_cast<char>(std::toupper(entry.code));
    }
    std::string text;
    std::string pattern;
    const auto flush = [&] {
        if (pattern.empty()) return;
        const auto found = characters.find(pattern);
        text += found == characters.end() ? '?' : found->second;
        pattern.clear();
    };
    for (std::size_t i = first; i < timeline.size(); ++i) {
        const TimelineEvent& event = timeline[i];
        if (event.kind == TimelineEvent::Kind::Tone) {
            pattern += event == dot ? "." : event == dash ? "-" : "?";
        } else if (event.kind == TimelineEvent::Kind::Wait &&
                   event.durationMs > timing.elementGapMs) {
            flush();
        }
    }
    // The last character is not followed by a long wait, so it is emitted here.
    flush();
    return text;
}

class SpeedDrillWindowTest : public testing::Test {
protected:
    SpeedDrillWindowTest() {
        // Non-default tone, volume and rate, so the first test can show that drill items use the
        // main window's settings; the voice is set to Both, yet no speech may appear.
        session.settings = engine::KeyingSettings{};
        session.settings->toneHz = 620;
        session.settings->amplitude = 11;
        session.settings->sampleRate = 8000;
        session.settings->voice = engine::VoicePlacement::Both;
    }

    template <typename T>
    T* child(const char* name) {
        T* found = window.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString shown(const char* label) { return child<QLabel>(label)->text(); }

    /// Shows the window as the active one, where its keys (F9, Escape) work.
    void showWindow() {
        window.show();
        // F9 and Escape only reach the window while it is active.
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    /// Waits for the next item and reads it at wpm.
    std::string nextItem(std::int32_t wpm) {
        // Waits until something new is keyed, then decodes everything after the read mark and
        // moves the mark to the end.
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return session.output.timeline.size() > m_read; }));
        const std::string item = keyedText(session.output.timeline, m_read, *session.settings, wpm);
        m_read = session.output.timeline.size();
        return item;
    }
    std::size_t unread() const { return session.output.timeline.size() - m_read; }

    /// The frequency [Hz] of the beep that must come next; 0 when something else came.
    std::int32_t nextBeep() {
        const auto& timeline = session.output.timeline;
        if (m_read >= timeline.size()) return 0;
        // Takes exactly one event, so a beep must come straight after the item that was answered.
        const TimelineEvent& event = timeline[m_read++];
        if (event.kind != TimelineEvent::Kind::Beep) return 0;
        EXPECT_EQ(event.durationMs, SpeedDrillWindow::kBeepMs);
        return event.frequencyHz;
    }

    void answer(const std::string& typed) {
        QLineEdit* field = child<QLineEdit>("answer");
        QTest::keyClicks(field, QString::fromStdString(typed));
        QTest::keyClick(field, Qt::Key_Return);
    }

    QTemporaryDir m_dir;
    uitest::VirtualSession session;
    // The generator's source always returns 7, so the items drawn do not change between runs.
    practice::Random random{[] { return 7u; }};
    // The drill history goes into a database inside the temporary directory, which is removed with
    // the fixture.
    TrainingCoordinator training{session, nullptr, random, m_dir.filePath("history.sqlite")};
    SpeedDrillWindow window{training, SpeedDrillWindow::Clock::Virtual};

private:
    // Index of the first timeline event not yet read by nextItem or nextBeep.
    std::size_t m_read = 0;
};

TEST_F(SpeedDrillWindowTest, ThreeItemRun_RightWrongAndReplayed_StepsSpeedScoresAndIsSaved) {
    showWindow();
    child<QSpinBox>("startSpeed")->setValue(20);
    child<QSpinBox>("runLength")->setValue(3);
    session.text.assign("main text");
    // Marks the main playback as running, so the test can see that starting a drill stops it.
    session.player().state().Running = true;
    child<QPushButton>("startButton")->click();
    EXPECT_FALSE(session.player().state().Running) << "the main playback is stopped first";

    // Right at 20 wpm, with the main window's tone, volume and rate and no speech.
    const std::string first = nextItem(20);
    ASSERT_EQ(first.find('?'), std::string::npos) << first;
    ASSERT_GE(first.size(), 3u);
    for (const TimelineEvent& event : session.output.timeline) {
        EXPECT_NE(event.kind, TimelineEvent::Kind::Speech);
    }
    answer(first);
    EXPECT_EQ(nextBeep(), SpeedDrillWindow::kRightBeepHz);
    EXPECT_EQ(shown("result"), QString("Sent %1, typed %1: right").arg(first.c_str()));
    // A right answer raises the speed from 20 to 22; a wrong one lowers 22 to 19, and the final
    // right answer lifts 19 to 21.
    EXPECT_EQ(shown("speed"), "Speed: 22 wpm");
    // Points are the item's length times the speed it was keyed at.
    const auto firstPoints = static_cast<std::int64_t>(first.size()) * 20;
    EXPECT_EQ(shown("score"), QString("Score: %1, item 1 of 3").arg(firstPoints));
    EXPECT_EQ(unread(), 0u) << "the next item waits for its pause";

    // Wrong at 22 wpm.
    const std::string second = nextItem(22);
    ASSERT_EQ(second.find('?'), std::string::npos) << second;
    EXPECT_NE(second, first) << "no item twice in a run";
    answer("q");
    EXPECT_EQ(nextBeep(), SpeedDrillWindow::kWrongBeepHz);
    EXPECT_EQ(shown("result"), QString("Sent %1, typed q: wrong").arg(second.c_str()));
    EXPECT_EQ(shown("speed"), "Speed: 19 wpm");
    EXPECT_EQ(shown("score"), QString("Score: %1, item 2 of 3").arg(firstPoints));

    // Replayed once at 19 wpm (a second replay keys nothing), then right: half its points.
    const std::string third = nextItem(19);
    // The first F9 keys the item again; the second keys nothing, as only one replay is allowed.
    QTest::keyClick(&window, Qt::Key_F9);
    EXPECT_EQ(nextItem(19), third);
    QTest::keyClick(&window, Qt::Key_F9);
    EXPECT_EQ(unread(), 0u);
    answer(third);
    EXPECT_EQ(nextBeep(), SpeedDrillWindow::kRightBeepHz) << "a replayed item is still right";
    // A replayed item earns half its points, rounded down by integer division: length × 19 / 2.
    const auto total = firstPoints + static_cast<std::int64_t>(third.size()) * 19 / 2;
    EXPECT_EQ(shown("score"), QString("Score: %1, item 3 of 3").arg(total));
    // 2 of 3 right is shown as 66.6 %, truncated rather than rounded.
    EXPECT_EQ(shown("summary"), QString("Run over: score %1, top speed 22 wpm, final speed 21 wpm,"
                                        " accuracy 66.6 %, 2 of 3 right")
                                    .arg(total));
    auto* missed = child<QTableWidget>("missed");
    ASSERT_EQ(missed->rowCount(), 1);
    EXPECT_EQ(missed->item(0, 0)->text().toStdString(), second);
    EXPECT_EQ(missed->item(0, 1)->text(), "q");
    EXPECT_EQ(shown("message"), "The run is saved in the history.");
    // Waits twice the pause between items to show that no fourth item follows the end of the run.
    testsupport::runEventsFor(SpeedDrillWindow::kNextItemDelayMs * 2);
    EXPECT_EQ(unread(), 0u) << "nothing is keyed after the last item";

    training::DrillStore& store = training.history().store<training::DrillStore>();
    // The run was started without choosing a mode, and it is stored under Callsigns.
    const auto runs = store.bestRuns(training::DrillMode::Callsigns, 10);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].score, total);
    EXPECT_EQ(runs[0].topWpm, 22);
    EXPECT_EQ(runs[0].finalWpm, 21);
    EXPECT_NEAR(runs[0].accuracy, 2.0 / 3, 1e-9);
    const auto items = store.items(runs[0].id);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].sent, first);
    EXPECT_EQ(items[1].typed, "q");
    EXPECT_FALSE(items[1].right);
    EXPECT_EQ(items[2].wpm, 19);
    EXPECT_TRUE(items[2].replayed);
    // Only the item F9 was pressed on is marked as replayed.
    EXPECT_FALSE(items[0].replayed);
}

TEST_F(SpeedDrillWindowTest, EachModeDrawsFromItsOwnItemsAndKeepsItsRunsApart) {
    showWindow();
    const std::vector<std::string> words =
        practice::readWordList(drillWordListPath().toStdString());
    ASSERT_FALSE(words.empty()) << "the word list is found from the build tree";
    // The character drill's set comes from the current lesson of an empty course progress.
    const std::string_view characters =
        training::drillCharacterSet(training::currentLesson(training::CourseProgress{}));
    struct Case {
        training::DrillMode mode;
        int runLength;  // the mode's default
        std::function<bool(const std::string&)> belongs;
    };
    const Case cases[] = {
        {training::DrillMode::Callsigns, 50, practice::isPlausibleCall},
        {training::DrillMode::Words, 50,
         [&](const std::string& item) {
             return std::find(words.begin(), words.end(), item) != words.end();
         }},
        {training::DrillMode::Characters, 100,
         [&](const std::string& item) {
             // The item comes back uppercase from keyedText, so it is lowered before looking it up
             // in the lesson's set.
             return item.size() == 1 && characters.find(static_cast<char>(std::tolower(item[0]))) !=
                                            std::string_view::npos;
         }},
    };
    training::DrillStore& store = training.history().store<training::DrillStore>();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // The combo box's index is the mode's enum value.
        child<QComboBox>("mode")->setCurrentIndex(static_cast<int>(c.mode));
        // Changing the mode resets the run length to that mode's default.
        EXPECT_EQ(child<QSpinBox>("runLength")->value(), c.runLength);
        child<QSpinBox>("runLength")->setValue(2);
        child<QPushButton>("startButton")->click();
        const std::string item = nextItem(20);
        EXPECT_TRUE(c.belongs(item)) << item;
        // "#" is never an item, so the answer is always wrong.
        answer("#");
        EXPECT_EQ(nextBeep(), SpeedDrillWindow::kWrongBeepHz);
        // Escape before the second item: only the answered one counts.
        QTest::keyClick(&window, Qt::Key_Escape);
        testsupport::runEventsFor(SpeedDrillWindow::kNextItemDelayMs * 2);
        EXPECT_EQ(unread(), 0u) << "nothing is keyed after Escape";
        // Each mode shows exactly one run, the one just made, so the runs of earlier modes stay
        // apart.
        const auto runs = store.runsOverTime(c.mode);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].score, 0);
        // One wrong answer lowers the start speed of 20 by 3, as 22 fell to 19 in the first test.
        EXPECT_EQ(runs[0].finalWpm, 17);
        EXPECT_EQ(store.items(runs[0].id).size(), 1u);
    }
}

}  // namespace
}  // namespace ui
