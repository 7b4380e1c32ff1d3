/*
 * Tests the speed-drill window against a VirtualSession, a TrainingCoordinator with a fixed random
 * source, and a history file in a temporary directory. Items are read back from the session
 * output's recorded timeline. keyedText turns the tones after a given event into characters by
 * matching them against dot and dash tones built from the same settings. A read position in the
 * fixture keeps each item and beep apart from the next. Answers are typed into the answer field
 * and confirmed with Return, after which the tests check the labels, the tables and the DrillStore
 * the run was saved to.
 */
#include "ui/drill/SpeedDrillWindow.h"

#include <gtest/gtest.h>

#include <QAbstractAxis>
#include <QAccessible>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "audio/output/PcmImage.h"
#include "engine/MorseTable.h"
#include "engine/Timing.h"
#include "practice/DrillItems.h"
#include "support/ChartProbe.h"
#include "support/EventLoop.h"
#include "support/TableProbe.h"
#include "support/VirtualSession.h"
#include "training/CourseStore.h"
#include "training/DrillStore.h"
#include "ui/training/TrainingCoordinator.h"

namespace ui {
namespace {

using testsupport::TimelineEvent;

// What the output keyed from event first on, read back as text at wpm with settings' tone,
// volume and sampling rate; "?" for a tone of any other length or sound.
std::string keyedText(const std::vector<TimelineEvent>& timeline, std::size_t first,
                      const engine::KeyingSettings& settings, std::int32_t wpm) {
    // Dot and dash lengths at wpm for both character and spacing speed. A tone of any other length
    // was keyed at another speed.
    const engine::ElementTiming timing = engine::elementTiming(settings.device, wpm, wpm);
    const TimelineEvent dot =
        TimelineEvent::tone(settings.toneHz, timing.dotMs, settings.amplitude, settings.sampleRate);
    const TimelineEvent dash = TimelineEvent::tone(settings.toneHz, timing.dashMs,
                                                   settings.amplitude, settings.sampleRate);
    // Reverse table from each Morse pattern to its upper-case character, so a pattern read from
    // the timeline can be looked up.
    std::map<std::string_view, char> characters;
    for (const engine::MorseEntry& entry : engine::MorseTable::Entries()) {
        characters[entry.morse.pattern] = static_cast<char>(std::toupper(entry.code));
    }
    std::string text;
    std::string pattern;
    // Closes the pattern read so far into one character, or '?' when no entry matches. An empty
    // pattern adds nothing, so a run of waits yields no character.
    const auto flush = [&] {
        if (pattern.empty()) return;
        const auto found = characters.find(pattern);
        text += found == characters.end() ? '?' : found->second;
        pattern.clear();
    };
    for (std::size_t i = first; i < timeline.size(); ++i) {
        const TimelineEvent& event = timeline[i];
        if (event.kind == TimelineEvent::Kind::Tone) {
            // A tone counts as a dot or dash only if it compares equal to the one built from
            // settings' tone, amplitude and sample rate. An item keyed with other settings
            // therefore reads as '?'.
            pattern += event == dot ? "." : event == dash ? "-" : "?";
        } else if (event.kind == TimelineEvent::Kind::Wait &&
                   event.durationMs > timing.elementGapMs) {
            flush();
        }
    }
    // The last character has no longer wait after it, so it is flushed here.
    flush();
    return text;
}

// Where the last tone of timeline ends [ns from its start], counted from the images and waits
// themselves.
std::int64_t lastToneEndNs(const std::vector<TimelineEvent>& timeline) {
    std::int64_t elapsedNs = 0;
    // Stays -1 when the timeline holds no tone or beep.
    std::int64_t toneEndNs = -1;
    for (const TimelineEvent& event : timeline) {
        if (event.kind == TimelineEvent::Kind::Tone) {
            const auto pcm = audio::parsePcmImage(event.image);
            // A tone's length comes from its PCM image's sample count at the image's own rate, not
            // from a stored duration field.
            elapsedNs += audio::durationNs(std::int64_t(pcm->samples.size()), pcm->sampleRate);
            toneEndNs = elapsedNs;
        } else {
            elapsedNs += std::int64_t{event.durationMs} * 1'000'000;
            // A beep also moves the end to where it stops, so a closing beep counts as the last
            // tone. Other events only advance the time.
            if (event.kind == TimelineEvent::Kind::Beep) toneEndNs = elapsedNs;
        }
    }
    return toneEndNs;
}

class SpeedDrillWindowTest : public testing::Test {
protected:
    SpeedDrillWindowTest() {
        // Tone, amplitude and rate are set away from their defaults, so keyedText can tell items
        // keyed with the main window's settings from any others. Voice is Both, yet the first test
        // expects no speech events.
        session.settings = engine::KeyingSettings{};
        session.settings->toneHz = 620;
        session.settings->amplitude = 11;
        session.settings->sampleRate = 8000;
        session.settings->voice = engine::VoicePlacement::Both;
    }

    template <typename T>
    T* child(const char* name) {
        // A missing child fails the test by name but still returns null, so callers that
        // dereference it stop there.
        T* found = window.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString shown(const char* label) { return child<QLabel>(label)->text(); }

    /// Shows the window as the active one, where its keys (F9, Escape) work.
    void showWindow() {
        window.show();
        // Activating the window and waiting for it lets the F9 and Escape key clicks reach it.
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    /// Waits for the next item and reads it at wpm.
    std::string nextItem(std::int32_t wpm) {
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return session.output.timeline.size() > m_read; }));
        const std::string item = keyedText(session.output.timeline, m_read, *session.settings, wpm);
        // Moving the read position to the end means the next call sees only what comes after this
        // item.
        m_read = session.output.timeline.size();
        return item;
    }
    // Events recorded but not yet read. 0 after an answer means nothing more was keyed yet.
    std::size_t unread() const { return session.output.timeline.size() - m_read; }

    /// The frequency [Hz] of the beep that must come next; 0 when something else came.
    std::int32_t nextBeep() {
        const auto& timeline = session.output.timeline;
        if (m_read >= timeline.size()) return 0;
        // Consumes exactly one event, beep or not, so an unexpected event is not read again.
        const TimelineEvent& event = timeline[m_read++];
        if (event.kind != TimelineEvent::Kind::Beep) return 0;
        EXPECT_EQ(event.durationMs, SpeedDrillWindow::kBeepMs);
        return event.frequencyHz;
    }

    void answer(const std::string& typed) {
        QLineEdit* field = child<QLineEdit>("answer");
        QTest::keyClicks(field, QString::fromStdString(typed));
        // Return submits the typed text as the answer.
        QTest::keyClick(field, Qt::Key_Return);
    }

    // Members are initialized in declaration order. The directory exists before the coordinator
    // opens its history path in it, and the session and coordinator exist before the window that
    // takes the coordinator.
    QTemporaryDir m_dir;
    uitest::VirtualSession session;
    // Always 7, so the items drawn are the same on every run.
    practice::Random random{[] { return 7u; }};
    TrainingCoordinator training{session, nullptr, random, m_dir.filePath("history.sqlite")};
    SpeedDrillWindow window{training, SpeedDrillWindow::Clock::Virtual};

private:
    std::size_t m_read = 0;
};

TEST_F(SpeedDrillWindowTest, ThreeItemRun_RightWrongAndReplayed_StepsSpeedScoresAndIsSaved) {
    showWindow();
    child<QSpinBox>("startSpeed")->setValue(20);
    child<QSpinBox>("runLength")->setValue(3);
    session.text.assign("main text");
    // Marks the main playback as running, to check that starting the drill stops it.
    session.player().state().Running = true;
    child<QPushButton>("startButton")->click();
    EXPECT_FALSE(session.player().state().Running) << "the main playback is stopped first";

    // Right at 20 wpm, with the main window's tone, volume and rate and no speech.
    const std::string first = nextItem(20);
    // No '?' means every tone matched 20 wpm with the main window's tone, volume and rate.
    ASSERT_EQ(first.find('?'), std::string::npos) << first;
    ASSERT_GE(first.size(), 3u);
    for (const TimelineEvent& event : session.output.timeline) {
        EXPECT_NE(event.kind, TimelineEvent::Kind::Speech);
    }
    answer(first);
    EXPECT_EQ(nextBeep(), SpeedDrillWindow::kRightBeepHz);
    EXPECT_EQ(shown("result"), QString("Sent %1, typed %1: right").arg(first.c_str()));
    // A right answer raises the speed by 2, from 20 to 22, shown with its PARIS figure.
    EXPECT_EQ(shown("speed"), "Speed: 22 wpm, 26 PARIS");
    // A right item scores its length times the speed it was keyed at. A five-character item at 20
    // wpm would score 100.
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
    // A wrong answer lowers the speed by 3, from 22 to 19, and scores nothing.
    EXPECT_EQ(shown("speed"), "Speed: 19 wpm, 23 PARIS");
    EXPECT_EQ(shown("score"), QString("Score: %1, item 2 of 3").arg(firstPoints));

    // Replayed once at 19 wpm (a second replay keys nothing), then right: half its points.
    const std::string third = nextItem(19);
    // F9 replays the current item.
    QTest::keyClick(&window, Qt::Key_F9);
    EXPECT_EQ(nextItem(19), third);
    QTest::keyClick(&window, Qt::Key_F9);
    EXPECT_EQ(unread(), 0u);
    answer(third);
    EXPECT_EQ(nextBeep(), SpeedDrillWindow::kRightBeepHz) << "a replayed item is still right";
    // The replayed item earns half of length times 19, with integer division. A four-character
    // item would add 4 * 19 / 2 = 38.
    const auto total = firstPoints + static_cast<std::int64_t>(third.size()) * 19 / 2;
    EXPECT_EQ(shown("score"), QString("Score: %1, item 3 of 3").arg(total));
    // The top speed is 22. The final speed is 21, from 19 + 2 after the last right answer. 2 of 3
    // right prints as 66.6 %.
    EXPECT_EQ(shown("summary"),
              QString("Run over: score %1, top speed 22 wpm (26 PARIS), final speed 21 wpm"
                      " (25 PARIS), accuracy 66.6 %, 2 of 3 right")
                  .arg(total));
    // Only the wrong item is listed as missed, with what was sent and what was typed.
    auto* missed = child<QTableWidget>("missed");
    ASSERT_EQ(missed->rowCount(), 1);
    EXPECT_EQ(missed->item(0, 0)->text().toStdString(), second);
    EXPECT_EQ(missed->item(0, 1)->text(), "q");
    EXPECT_EQ(shown("message"), "The run is saved in the history.");
    // Running events for twice the next-item delay would let a further item appear if one were
    // due.
    testsupport::runEventsFor(SpeedDrillWindow::kNextItemDelayMs * 2);
    EXPECT_EQ(unread(), 0u) << "nothing is keyed after the last item";

    training::DrillStore& store = training.history().store<training::DrillStore>();
    // One run is saved under Callsigns, the mode this test left selected.
    const auto runs = store.bestRuns(training::DrillMode::Callsigns, 10);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].score, total);
    EXPECT_EQ(runs[0].topWpm, 22);
    EXPECT_EQ(runs[0].finalWpm, 21);
    // Accuracy is kept as a fraction, not a percentage.
    EXPECT_NEAR(runs[0].accuracy, 2.0 / 3, 1e-9);
    const auto items = store.items(runs[0].id);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].sent, first);
    EXPECT_EQ(items[1].typed, "q");
    EXPECT_FALSE(items[1].right);
    EXPECT_EQ(items[2].wpm, 19);
    EXPECT_TRUE(items[2].replayed);
    EXPECT_FALSE(items[0].replayed);
    // With the session's settings based on KeyingSettings{}, the run is saved with the sound card
    // device.
    EXPECT_EQ(runs[0].device, engine::OutputDevice::SoundCard);
}

// A run's messages belong to it: the next run starts without "saved" news of the last one,
// and a failed start says why in their place.
TEST_F(SpeedDrillWindowTest, ANewRun_ClearsTheLastRunsMessages) {
    showWindow();
    child<QSpinBox>("runLength")->setValue(1);
    child<QPushButton>("startButton")->click();
    // A one-item run ends with its only answer, which saves it.
    answer(nextItem(20));
    ASSERT_EQ(shown("message"), "The run is saved in the history.");
    ASSERT_FALSE(shown("summary").isEmpty());

    // Starting again clears the message, summary and result left by the previous run.
    child<QPushButton>("startButton")->click();
    EXPECT_EQ(shown("message"), "");
    EXPECT_EQ(shown("summary"), "");
    EXPECT_EQ(shown("result"), "");
    // Escape stops this run before any answer.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(shown("message"), "") << "a run with no answer is not saved, nor said to be";
}

// On the PC speaker the unit is already PARIS's: the figures beside the speeds say so, and the
// history keeps the device each run was keyed on.
TEST_F(SpeedDrillWindowTest, PcSpeakerRun_ShowsItsOwnParisFigureAndKeepsItsDevice) {
    session.settings->device = engine::OutputDevice::PcSpeaker;
    showWindow();
    child<QSpinBox>("runLength")->setValue(1);
    child<QPushButton>("startButton")->click();
    // At 20 wpm on the PC speaker, the figure beside the speed is also 20.
    EXPECT_EQ(shown("speed"), "Speed: 20 wpm, 20 PARIS");
    // A wrong answer from 20 leaves 17 as the final speed.
    answer("q");
    EXPECT_TRUE(
        shown("summary").contains("top speed 20 wpm (20 PARIS), final speed 17 wpm "
                                  "(17 PARIS)"))
        << shown("summary").toStdString();
    auto* tabs = child<QTabWidget>("tabs");
    // In the best-runs table, columns 2 and 3 hold the top and final speed, each with its PARIS
    // figure.
    tabs->setCurrentIndex(1);
    auto* best = child<QTableWidget>("bestRuns");
    ASSERT_EQ(best->rowCount(), 1);
    EXPECT_EQ(best->item(0, 2)->text(), "20 (20 PARIS)");
    EXPECT_EQ(best->item(0, 3)->text(), "17 (17 PARIS)");
}

TEST_F(SpeedDrillWindowTest, EachModeDrawsFromItsOwnItemsAndKeepsItsRunsApart) {
    showWindow();
    // The Words mode draws from the list at drillWordListPath, which must be readable for this
    // test.
    const std::vector<std::string> words =
        practice::readWordList(drillWordListPath().toStdString());
    ASSERT_FALSE(words.empty()) << "the word list is found from the build tree";
    // Characters come from the set of the current lesson for a fresh course progress.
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
             return item.size() == 1 && characters.find(static_cast<char>(std::tolower(item[0]))) !=
                                            std::string_view::npos;
         }},
    };
    training::DrillStore& store = training.history().store<training::DrillStore>();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // The mode combo's index is the DrillMode value.
        child<QComboBox>("mode")->setCurrentIndex(static_cast<int>(c.mode));
        // Choosing a mode sets the run length to that mode's default, before it is lowered to 2
        // here.
        EXPECT_EQ(child<QSpinBox>("runLength")->value(), c.runLength);
        child<QSpinBox>("runLength")->setValue(2);
        child<QPushButton>("startButton")->click();
        const std::string item = nextItem(20);
        EXPECT_TRUE(c.belongs(item)) << item;
        // '#' is expected to be a wrong answer in every mode.
        answer("#");
        EXPECT_EQ(nextBeep(), SpeedDrillWindow::kWrongBeepHz);
        // Escape before the second item: only the answered one counts.
        QTest::keyClick(&window, Qt::Key_Escape);
        testsupport::runEventsFor(SpeedDrillWindow::kNextItemDelayMs * 2);
        EXPECT_EQ(unread(), 0u) << "nothing is keyed after Escape";
        // Each mode's history holds only its own run, though all three runs go into the same store
        // over the loop.
        const auto runs = store.runsOverTime(c.mode);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].score, 0);
        // One wrong answer from 20 wpm leaves 17, and the score stays 0.
        EXPECT_EQ(runs[0].finalWpm, 17);
        EXPECT_EQ(store.items(runs[0].id).size(), 1u);
    }
}

TEST_F(SpeedDrillWindowTest, CharacterReaction_RunsFromTheLastToneHeardToTheFirstKeyPress) {
    // The audio clock starts at 7 s and sound is heard 55 ms after it is written, so a heard time
    // is origin + tone end + latency.
    constexpr std::int64_t kOriginNs = 7'000'000'000;
    constexpr std::int64_t kLatencyNs = 55'000'000;
    session.output.audioClock = true;
    session.output.clockOriginNs = kOriginNs;
    session.output.latencyNs = kLatencyNs;
    std::int64_t keyNs = 0;
    // Key presses are timed by keyNs rather than by a real clock, so each reaction can be set
    // exactly.
    window.setKeyPressClock([&] { return keyNs; });
    showWindow();
    child<QComboBox>("mode")->setCurrentIndex(static_cast<int>(training::DrillMode::Characters));
    child<QSpinBox>("runLength")->setValue(3);
    child<QPushButton>("startButton")->click();

    // Each answer's first key comes this long after the character's end in the ear; Enter comes
    // much later, and the trailing gap after the last element is no part of it.
    const std::int64_t reactionsMs[] = {432, 287, 1910};
    std::map<char, std::vector<std::int64_t>> byCharacter;
    std::int32_t wpm = 20;
    for (const std::int64_t reactionMs : reactionsMs) {
        const std::string item = nextItem(wpm);
        // Each right answer raises the speed by 2, so the items come at 20, 22 and 24 wpm.
        wpm += 2;
        ASSERT_EQ(item.size(), 1u) << item;
        const std::int64_t heardNs =
            kOriginNs + lastToneEndNs(session.output.timeline) + kLatencyNs;
        ASSERT_EQ(session.output.lastToneHeardEndNs(), heardNs);
        QLineEdit* field = child<QLineEdit>("answer");
        // A Shift press 200 ms before the reaction time. It must not start the answer.
        keyNs = heardNs + reactionMs * 1'000'000 - 200'000'000;
        QTest::keyClick(field, Qt::Key_Shift);  // a modifier alone is no answer yet
        // The character key comes reactionMs plus 999 999 ns after the tone is heard. The stored
        // value is exactly reactionMs, so the part below a millisecond is dropped.
        keyNs = heardNs + reactionMs * 1'000'000 + 999'999;
        QTest::keyClicks(field, QString(QChar(item[0])));
        // Return comes 3 s later, and the reaction time must not include that wait.
        keyNs += 3'000'000'000;
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(nextBeep(), SpeedDrillWindow::kRightBeepHz) << shown("result").toStdString();
        byCharacter[item[0]].push_back(reactionMs);
    }

    training::DrillStore& store = training.history().store<training::DrillStore>();
    const auto runs = store.runsOverTime(training::DrillMode::Characters);
    ASSERT_EQ(runs.size(), 1u);
    const auto items = store.items(runs[0].id);
    ASSERT_EQ(items.size(), 3u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].reactionMs, reactionsMs[i]) << i;
    }
    auto* reactions = child<QTableWidget>("reactions");
    EXPECT_TRUE(reactions->isVisible());
    EXPECT_FALSE(reactions->accessibleName().isEmpty());
    // One row per distinct character drawn.
    ASSERT_EQ(reactions->rowCount(), static_cast<int>(byCharacter.size()));
    double slowerMs = 1e9;
    for (int row = 0; row < reactions->rowCount(); ++row) {
        const QString character = reactions->item(row, 0)->text();
        ASSERT_EQ(character.size(), 1);
        const auto& times = byCharacter.at(static_cast<char>(character[0].toLatin1()));
        double sumMs = 0;
        for (const std::int64_t ms : times) sumMs += static_cast<double>(ms);
        const double meanMs = sumMs / static_cast<double>(times.size());
        EXPECT_EQ(reactions->item(row, 1)->text(),
                  QString::number(static_cast<qint64>(meanMs + 0.5)));
        EXPECT_LE(meanMs, slowerMs) << "slowest first";
        slowerMs = meanMs;
    }

    // After the run, the history's mode selector shows Characters.
    EXPECT_EQ(child<QComboBox>("historyMode")->currentIndex(),
              static_cast<int>(training::DrillMode::Characters))
        << "the history turns to the mode just run";
    EXPECT_EQ(child<QTableWidget>("bestRuns")->rowCount(), 1);

    // The next run, in another mode, has no reaction table.
    child<QComboBox>("mode")->setCurrentIndex(static_cast<int>(training::DrillMode::Callsigns));
    child<QPushButton>("startButton")->click();
    // The reaction table is hidden as soon as a run in another mode starts.
    EXPECT_FALSE(reactions->isVisible());
    QTest::keyClick(&window, Qt::Key_Escape);
}

TEST_F(SpeedDrillWindowTest, ItemsSoundInTheMainWindowsBandConditions_WhenTheyAreOn) {
    // Band conditions are on in the main session, with noise at 3 dB signal-to-noise.
    session.band.on = true;
    session.band.conditions.noise = true;
    session.band.conditions.snrDb = 3.0;
    showWindow();
    child<QSpinBox>("runLength")->setValue(1);
    child<QPushButton>("startButton")->click();
    nextItem(20);
    ASSERT_FALSE(session.output.liveSounds.empty());
    // The item's live sound carries the session's band conditions and the 620 Hz tone set in the
    // fixture.
    const audio::LiveSound& live = session.output.liveSounds.front();
    ASSERT_TRUE(live.band.has_value());
    EXPECT_EQ(*live.band, session.band.conditions);
    EXPECT_EQ(live.toneHz, 620) << "on the main window's tone";
    QTest::keyClick(&window, Qt::Key_Escape);
}

TEST_F(SpeedDrillWindowTest, AnswerMarkSpeedAndScore_ReadAsNotifications) {
    // A screen reader reads a notification's new text out; a static text's only when asked.
    for (const char* name : {"result", "speed", "score"}) {
        SCOPED_TRACE(name);
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(child<QLabel>(name));
        ASSERT_NE(read, nullptr);
        // Each of the three labels must report the Notification role to accessibility.
        EXPECT_EQ(read->role(), QAccessible::Notification);
    }
}

TEST_F(SpeedDrillWindowTest, CharacterReaction_WithoutAnAudioClock_RunsFromTheKeyingEndToEnter) {
    std::int64_t keyNs = 0;
    window.setKeyPressClock([&] { return keyNs; });
    showWindow();
    child<QComboBox>("mode")->setCurrentIndex(static_cast<int>(training::DrillMode::Characters));
    child<QSpinBox>("runLength")->setValue(1);
    child<QPushButton>("startButton")->click();
    const std::string item = nextItem(20);
    // Without an audio clock, the output reports no heard end time.
    EXPECT_EQ(session.output.lastToneHeardEndNs(), std::nullopt);
    keyNs = 3'600'000'000'000;  // an hour: the fake clock must not be read against anything
    answer(item);
    training::DrillStore& store = training.history().store<training::DrillStore>();
    const auto runs = store.runsOverTime(training::DrillMode::Characters);
    ASSERT_EQ(runs.size(), 1u);
    const auto items = store.items(runs[0].id);
    ASSERT_EQ(items.size(), 1u);
    // A reaction time is still stored, and it must be under an hour, the value the key clock was
    // set to.
    ASSERT_TRUE(items[0].reactionMs.has_value());
    EXPECT_GE(*items[0].reactionMs, 0);
    EXPECT_LT(*items[0].reactionMs, 3'600'000);
}

// The text items of view's chart, the legend's left out, that read title as drawn.
TEST_F(SpeedDrillWindowTest, HistoryTab_ChartsAndListsTheRunsOfTheModeChosen) {
    // Four runs are saved straight into the store three days ago: three Callsigns runs and one
    // Words run.
    training::DrillStore& store = training.history().store<training::DrillStore>();
    const QDate day = QDate::currentDate().addDays(-3);
    struct Saved {
        training::DrillMode mode;
        QTime at;
        std::int64_t score;
        std::int32_t topWpm;
    };
    const Saved saved[] = {
        {training::DrillMode::Callsigns, QTime(9, 0), 800, 24},
        {training::DrillMode::Callsigns, QTime(12, 30), 1500, 31},
        {training::DrillMode::Callsigns, QTime(17, 45), 1200, 33},
        {training::DrillMode::Words, QTime(10, 0), 400, 18},
    };
    for (const Saved& s : saved) {
        training::SavedDrillRun run;
        run.ranAt = QDateTime(day, s.at);
        run.mode = s.mode;
        run.startWpm = 20;
        run.topWpm = s.topWpm;
        run.finalWpm = s.topWpm - 3;
        run.score = s.score;
        run.accuracy = 0.75;
        ASSERT_TRUE(store.save(run));
    }
    showWindow();
    auto* tabs = child<QTabWidget>("tabs");
    tabs->setCurrentIndex(1);
    auto* chart = child<QChartView>("historyChart");
    auto* best = child<QTableWidget>("bestRuns");
    auto* mode = child<QComboBox>("historyMode");
    // The history mode starts at index 0, Callsigns.
    EXPECT_EQ(mode->currentIndex(), 0);
    QApplication::processEvents();

    // Best runs are listed by score, highest first: 1500, 1200, then the 9:00 run with 800.
    ASSERT_EQ(best->rowCount(), 3);
    EXPECT_EQ(best->item(0, 1)->text(), "1500");
    EXPECT_EQ(best->item(0, 2)->text(), "31");
    EXPECT_EQ(best->item(1, 1)->text(), "1200");
    // The first column shows the run's time as yyyy-MM-dd HH:mm.
    EXPECT_EQ(best->item(2, 0)->text(), QDateTime(day, QTime(9, 0)).toString("yyyy-MM-dd HH:mm"));
    const auto series = chart->chart()->series();
    // Two line series, each with one point per Callsigns run. The second series' third point is
    // 33, the top speed of the 17:45 run.
    ASSERT_EQ(series.size(), 2);
    for (QAbstractSeries* s : series) EXPECT_EQ(static_cast<QLineSeries*>(s)->count(), 3);
    EXPECT_EQ(static_cast<QLineSeries*>(series[1])->at(2).y(), 33);

    // One day's runs: the axis counts hours, says which day, and no tick label repeats.
    const auto timeAxes = chart->chart()->axes(Qt::Horizontal);
    ASSERT_EQ(timeAxes.size(), 1);
    auto* time = static_cast<QDateTimeAxis*>(timeAxes[0]);
    EXPECT_EQ(time->format(), "HH:mm");
    EXPECT_TRUE(time->titleText().contains(QLocale().toString(day, QLocale::ShortFormat)))
        << time->titleText().toStdString();
    uitest::expectDistinctTickLabels(*time);

    // Every axis title is drawn whole and inside the view.
    uitest::expectAxisTitlesWhole(chart);
    // At the window's own size the best runs read whole, every column and every row.
    uitest::expectColumnsWhole(best);
    uitest::expectEveryRowShown(best);

    // Index 1 is Words: one run, and no message.
    mode->setCurrentIndex(1);
    ASSERT_EQ(best->rowCount(), 1);
    EXPECT_EQ(best->item(0, 1)->text(), "400");
    EXPECT_EQ(shown("historyMessage"), "");
    // Index 2 has no runs: the table empties, the two series remain, and the message says so.
    mode->setCurrentIndex(2);
    EXPECT_EQ(best->rowCount(), 0);
    EXPECT_EQ(chart->chart()->series().size(), 2);
    EXPECT_EQ(shown("historyMessage"), "No run in this mode yet.");
}

}  // namespace
}  // namespace ui
