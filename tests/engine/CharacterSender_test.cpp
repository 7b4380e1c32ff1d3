/*
 * Drives SendChar, the engine's one-character step, against one logging object that stands in for
 * every keying port except the practice text, and compares the ordered call log with an expected
 * sequence. The timing comes from ComputeTiming at 12 wpm on the sound card, so the logged waits
 * are the 250 ms character gap and the 83 ms element gap, and the step timer runs at 125 ms. A
 * second test makes speech throw once and then resends from the unchanged position, to show what
 * the record holds. A last test checks PracticeSnapshot's 1-based reads, its capitals flag and its
 * lowercasing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "engine/CharacterSender.h"
#include "engine/PracticeSnapshot.h"
#include "engine/UserError.h"

namespace engine {
namespace {

/// Every port but the practice text, logging each call in order.
struct LoggingPorts : SendSettings, Monitor, StepTimers, KeyingSound, KeyingRecord {
    // Only the voice placement is carried into the settings; every other field keeps
    // KeyingSettings' defaults. The tests copy the result into SenderState before computing the
    // timing.
    KeyingSettings stepSettings() const override {
        KeyingSettings settings;
        settings.voice = voice;
        return settings;
    }

    void setCountText(const std::string& text) override { log("count " + text); }
    void setPositionText(const std::string& text) override { log("position " + text); }
    void showCharacter(std::uint8_t code) override { log("show " + std::string(1, char(code))); }
    void setPracticeTextHidden(bool) override { log("hidden"); }
    void setSettingsEnabled(bool enabled) override { log(enabled ? "unlock" : "lock"); }

    // Keeps the enabled flag for each timer so that isTimerEnabled reports what SendChar last set.
    // The first test presets the Next slot to see whether SendChar then skips announcing the step
    // timer.
    void setTimerEnabled(StepTimer timer, bool enabled) override {
        timers[int(timer)] = enabled;
        log("timer " + std::to_string(int(timer)) + (enabled ? " on" : " off"));
    }
    bool isTimerEnabled(StepTimer timer) const override { return timers[int(timer)]; }
    void setStepInterval(std::int32_t ms) override { log("interval " + std::to_string(ms)); }

    void SoundDot() override { log("dot"); }
    void SoundDash() override { log("dash"); }
    // Throws before logging, so a failed speech leaves no "speak" entry. Each throw uses up one of
    // speechFailures, and the call after the last failure succeeds.
    void SpeakText(std::string_view text) override {
        if (speechFailures > 0) {
            --speechFailures;
            throw UserError("Speech engine failed");
        }
        log("speak " + std::string(text));
    }
    void wait(std::int32_t ms) override { log("wait " + std::to_string(ms)); }
    // Logged only when SendChar starts the step timer itself. Its absence in the "timer still on"
    // case shows that a running timer is left alone.
    void stepTimerStarted(std::int32_t ms) override { log("step timer " + std::to_string(ms)); }

    void playbackStarted() override { log("record start"); }
    void characterKeyed(std::uint8_t code, const KeyingSettings&) override {
        log("record " + std::string(1, char(code)));
    }
    void playbackEnded() override { log("record end"); }

    void log(std::string call) { calls.push_back(std::move(call)); }
    VoicePlacement voice = VoicePlacement::After;
    int speechFailures = 0;  ///< this many speeches throw UserError before one works
    // Indexed by int(StepTimer); all three slots are off until a test sets one.
    bool timers[3] = {};
    // Every port call in the order it was made, as text such as "wait 250", compared whole with
    // each case's expected list.
    std::vector<std::string> calls;
};

// Both cases send 'a' (dot, then dash) from position 1 of "ab". The 250 ms wait before keying is
// the character gap, "wait 83" between the elements is the element gap, and speech comes last
// because the voice placement is After. Only the step timer announcement differs between the two
// cases.
TEST(SendChar, KeysOverItsPorts_AnnouncingTheStepTimerOnlyWhenItStartsIt) {
    const struct {
        const char* name;
        bool timerAlreadyOn;
        std::vector<std::string> calls;
    } cases[] = {
        {"timer off",
         false,
         {"position Reading nr: 1", "show a", "wait 250", "step timer 125", "timer 0 on", "dot",
          "wait 83", "dash", "speak a"}},
        {"timer still on: its tick stays where it was",
         true,
         {"position Reading nr: 1", "show a", "wait 250", "timer 0 on", "dot", "wait 83", "dash",
          "speak a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PracticeSnapshot text;
        text.assign("ab");
        LoggingPorts ports;
        ports.timers[int(StepTimer::Next)] = c.timerAlreadyOn;
        SenderState state;
        state.Settings = ports.stepSettings();
        // SoundCard at 12/12 wpm gives dot 83, dash 250, element gap 83, character gap 250 and a
        // 125 ms step, the numbers the expected logs quote.
        ComputeTiming(OutputDevice::SoundCard, 12, 12, state);
        // Positions are 1-based, matching PracticeSnapshot::charAt, so position 1 reads 'a' and
        // the position text says "Reading nr: 1".
        state.Position = 1;
        state.TextLength = 2;
        // No record port is passed here, and neither expected log holds a "record" entry.
        SendChar(state, {text, ports, ports, ports, ports});
        EXPECT_EQ(ports.calls, c.calls);
        // A completed step advances the position by one.
        EXPECT_EQ(state.Position, 2);
    }
}

// A step that throws is sent again from the same position. Speech that fails after the keying
// has let the character sound, so the second send sounds it again: the record, which is what
// was heard, holds it once for each time.
TEST(SendChar, RecordsACharacterAsOftenAsItSounds_WhenSpeechFailsAndTheStepIsSentAgain) {
    const struct {
        const char* name;
        VoicePlacement voice;
        std::vector<std::string> calls;
    } cases[] = {
        {"speech first fails: nothing sounded",
         VoicePlacement::Before,
         {"show e", "show e", "speak e", "dot", "record e"}},
        {"speech after fails: sounded twice",
         VoicePlacement::After,
         {"show e", "dot", "record e", "show e", "dot", "record e", "speak e"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PracticeSnapshot text;
        text.assign("ee");
        LoggingPorts ports;
        ports.voice = c.voice;
        // With one failure, the first SendChar throws out of SpeakText and the second speaks
        // normally.
        ports.speechFailures = 1;
        SenderState state;
        state.Settings = ports.stepSettings();
        ComputeTiming(OutputDevice::SoundCard, 12, 12, state);
        state.Position = 1;
        state.TextLength = 2;
        // The sixth argument is the record port; with it, each keyed character is logged as
        // "record e".
        const KeyingPorts keying{text, ports, ports, ports, ports, &ports};
        EXPECT_THROW(SendChar(state, keying), UserError);
        // A throwing step leaves the position unchanged, so the second call resends the same 'e'.
        EXPECT_EQ(state.Position, 1);
        SendChar(state, keying);
        EXPECT_EQ(state.Position, 2);
        std::vector<std::string> calls;
        // Keeps only what is shown, sounded, spoken or recorded. Waits and timer calls are
        // dropped, so both cases compare just the heard sequence.
        std::copy_if(ports.calls.begin(), ports.calls.end(), std::back_inserter(calls),
                     [](const std::string& call) {
                         return call.starts_with("show") || call.starts_with("speak") ||
                                call == "dot" || call.starts_with("record");
                     });
        EXPECT_EQ(calls, c.calls);
    }
}

// Lengths and positions count bytes, CR and LF included: "Ab\r\n" is 4 long, position 1 is 'A' and
// position 4 is '\n'. Position 0, negatives and length+1 all read as 0.
TEST(PracticeSnapshot, ReadsByPositionAndLowercasesOnlyWhileItHoldsCapitals) {
    PracticeSnapshot text;
    text.assign("Ab\r\n");
    EXPECT_EQ(text.length(), 4);
    EXPECT_EQ(text.charAt(1), 'A');
    EXPECT_EQ(text.charAt(4), '\n');
    for (int outside : {0, -1, 5}) EXPECT_EQ(text.charAt(outside), 0) << outside;
    EXPECT_TRUE(text.hasCapitals());

    text.lowercase();
    EXPECT_EQ(text.text(), "ab\r\n");
    // After lowercase, the flag stays false until new text brings capitals.
    EXPECT_FALSE(text.hasCapitals());

    text.append("x\xC9");  // É
    EXPECT_TRUE(text.hasCapitals()) << "an append brings its own capitals";
    text.lowercase();
    EXPECT_EQ(text.text(), "ab\r\nx\xE9");
    text.append("\xD7?");  // × has no lowercase form
    // An append whose bytes have no lowercase form keeps the flag false.
    EXPECT_FALSE(text.hasCapitals());
    // After clear, every position reads as 0, as it does outside any text.
    text.clear();
    EXPECT_EQ(text.length(), 0);
    EXPECT_EQ(text.charAt(1), 0);
}

}  // namespace
}  // namespace engine
