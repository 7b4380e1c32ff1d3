/*
 * Tests Player keying the two-character text "Et" at 20 wpm with 10 wpm gaps into a
 * RecordingOutput, with a UI that fails the test on any message. Each listener added hears the
 * playback start, each character with its settings and the end, event by event in the order the
 * listeners were added. playThrough returns true when the text ends and false when its step
 * callback stops it, in which case the state stays Running. Band settings reach the output as
 * LiveSound values, one when the playback starts and a clean one when it ends or pauses, and only
 * when the band or soft edges are on.
 */
#include "audio/Player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/PracticeSnapshot.h"
#include "support/RecordingOutput.h"

namespace audio {
namespace {

struct NoUi : SounderUi {
    // Any message shown to the user makes the test fail, so every playback here must run without
    // one.
    void showMessage(const std::string& text) override { FAIL() << text; }
};

/// Logs what it hears under its name into a shared log.
struct NamedListener : engine::KeyingRecord {
    NamedListener(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
    void playbackStarted() override { log.push_back(name + " start"); }
    // Each entry logs the character code and the wpm it was keyed at. The expected logs show the
    // text's capital E arriving as "e".
    void characterKeyed(std::uint8_t code, const engine::KeyingSettings& settings) override {
        log.push_back(name + " " + char(code) + " " + std::to_string(settings.wpm));
    }
    void playbackEnded() override { log.push_back(name + " end"); }
    std::string name;
    std::vector<std::string>& log;
};

struct PlayerTest : ::testing::Test {
    PlayerTest() { text.assign("Et"); }
    engine::KeyingSettings numbers() const {
        engine::KeyingSettings s;
        s.wpm = 20;
        s.spacingWpm = 10;
        return s;
    }
    engine::PracticeSnapshot text;
    // numbers() sets only the two speeds; every other setting keeps the KeyingSettings default,
    // which gives the 750 Hz tone, amplitude 7 and rate 3000 checked below.
    engine::FixedSettings settings{numbers()};
    NoMonitor monitor;
    testsupport::RecordingOutput output;
    NoUi ui;
    // The one recorder is passed for both output roles, so its timeline and live sounds hold
    // everything the player sends.
    Player player{{text, settings, monitor, nullptr, output, output, ui}};
};

TEST_F(PlayerTest, EveryListenerHearsEachPlaybackInTurn_ARemovedOneNoMore) {
    std::vector<std::string> log;
    NamedListener a("a", log), b("b", log);
    player.addRecordListener(a);
    player.addRecordListener(b);
    EXPECT_TRUE(player.playThrough());
    // Each event reaches every listener before the next event is sent.
    EXPECT_EQ(log, (std::vector<std::string>{"a start", "b start", "a e 20", "b e 20", "a t 20",
                                             "b t 20", "a end", "b end"}));
    EXPECT_FALSE(player.state().Running);

    log.clear();
    player.removeRecordListener(a);
    EXPECT_TRUE(player.playThrough());
    EXPECT_EQ(log, (std::vector<std::string>{"b start", "b e 20", "b t 20", "b end"}));
}

TEST_F(PlayerTest, PlayThroughKeysOnTheVirtualClock_AndStopsWhereStepDoneSaysSo) {
    // 20 wpm elements, 10 wpm gaps: 300 ms before each character, a 50 ms dot, a 150 ms dash.
    EXPECT_TRUE(player.playThrough());
    using testsupport::TimelineEvent;
    EXPECT_EQ(output.timeline,
              (std::vector<TimelineEvent>{
                  TimelineEvent::wait(300), TimelineEvent::tone(750, 50, 7, 3000),
                  TimelineEvent::wait(300), TimelineEvent::tone(750, 150, 7, 3000)}));

    output.timeline.clear();
    int steps = 0;
    // The callback returns false on its first call, so the playback stops after one step and
    // playThrough returns false.
    EXPECT_FALSE(player.playThrough([&] { return ++steps < 1; }));
    EXPECT_EQ(steps, 1);
    EXPECT_TRUE(player.state().Running) << "stopped, not ended";
    EXPECT_EQ(player.state().Position, 2);
}

TEST_F(PlayerTest, BandSettingsReachTheOutputForOnePlayback_OnlyWhenTheyChangeTheSound) {
    BandSettings band;
    // The band settings are passed by pointer as an extra member; the first player has none.
    Player banded{{text, settings, monitor, nullptr, output, output, ui, &band}};

    EXPECT_TRUE(banded.playThrough());
    // A default BandSettings is off and has no soft edges, so nothing is sent.
    EXPECT_TRUE(output.liveSounds.empty()) << "switched off, nothing changes the output";

    band.on = true;
    band.conditions.noise = true;
    band.conditions.snrDb = 3.0;
    band.softEdgesMs = 5;
    EXPECT_TRUE(banded.playThrough());
    // One live sound is sent when the playback starts and one when it ends.
    ASSERT_EQ(output.liveSounds.size(), 2u);
    const LiveSound& live = output.liveSounds[0];
    ASSERT_TRUE(live.band.has_value());
    EXPECT_EQ(*live.band, band.conditions);
    EXPECT_EQ(live.softEdgesMs, 5);
    EXPECT_EQ(live.toneHz, 750);
    // The 0..127 amplitude of the settings reaches the live sound as a fraction: 7 becomes 7/127.
    EXPECT_FLOAT_EQ(live.toneAmplitude, 7.0f / 127.0f);
    EXPECT_EQ(live.sampleRate, 3000);
    EXPECT_TRUE(output.liveSounds[1].clean()) << "the end of the text ends the band";

    // Soft edges alone, and a pause halts them as the end of the text would.
    output.liveSounds.clear();
    band.on = false;
    // The callback stops the playback at its first step. With soft edges on, a live sound without
    // a band is still sent.
    EXPECT_FALSE(banded.playThrough([] { return false; }));
    ASSERT_EQ(output.liveSounds.size(), 1u);
    EXPECT_FALSE(output.liveSounds[0].band.has_value());
    banded.pause();
    ASSERT_EQ(output.liveSounds.size(), 2u);
    EXPECT_TRUE(output.liveSounds[1].clean());
}

}  // namespace
}  // namespace audio
