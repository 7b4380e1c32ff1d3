/*
 * Checks how the main window sounds a character: the volume slider maps inversely to the stored
 * amplitude, the PC-speaker radio button hides the slider and beeps, and a refused tone or a bad
 * sample rate does not stop the step. Each test drives the window through the fixture's typing,
 * retyping and clicking helpers, then compares the recorded output timeline, the dialog messages
 * and the player state with expected values.
 */
#include "Form1Fixture.h"

namespace uitest {
namespace {

using ElementSounder = Form1Test;

TEST_F(ElementSounder, VolumeSliderIsUpsideDown) {
    // Amplitude is 127 minus the slider position: 120 gives 7, 119 gives 8, and the ends 0 and 127
    // give 127 and 0.
    const std::pair<int, int> cases[] = {{120, 7}, {119, 8}, {0, 127}, {127, 0}};
    for (const auto& [position, amplitude] : cases) {
        slider()->setValue(position);
        EXPECT_EQ(state().Settings.amplitude, amplitude) << "position " << position;
    }
    // Up moves the handle up, toward the loud end.
    slider()->setValue(120);
    // Key_Up lowers the value by one, from 120 to 119, which raises the amplitude from 7 to 8.
    QTest::keyClick(slider(), Qt::Key_Up);
    EXPECT_EQ(slider()->value(), 119);
    EXPECT_EQ(state().Settings.amplitude, 8);
}

TEST_F(ElementSounder, TonesUseTheSliderAmplitude) {
    const std::pair<int, int> cases[] = {{0, 127}, {127, 0}};
    for (const auto& [position, amplitude] : cases) {
        freshWindow();
        typeText("tt");
        slider()->setValue(position);
        // Button 9 rewinds and button 1 runs one step, which keys the first t as a single dash.
        click(9);
        click(1);
        Keying k;
        // Only the amplitude differs from the default keying, so the slider is the only thing that
        // changes the tone.
        k.amplitude = amplitude;
        EXPECT_EQ(output.timeline, character("-", k)) << "position " << position;
    }
}

TEST_F(ElementSounder, PcSpeakerBeepsAndHidesTheSlider_SoundCardBringsItBack) {
    slider()->setValue(100);
    // Radio button 2 is the PC speaker and radio button 1 the sound card.
    radio(2)->click();
    EXPECT_FALSE(slider()->isVisible());
    EXPECT_FALSE(slider()->isEnabled());

    typeText("tt");
    click(9);
    click(1);
    // On the speaker the t leaves only a wait and a beep, with no tone event that carries
    // amplitude or sample rate.
    EXPECT_EQ(output.timeline, (Timeline{TimelineEvent::wait(300), TimelineEvent::beep(750, 300)}));

    radio(1)->click();
    EXPECT_TRUE(slider()->isVisible());
    EXPECT_TRUE(slider()->isEnabled());
    // While hidden, the slider keeps position 100, and the amplitude comes back as 127 - 100 = 27.
    EXPECT_EQ(slider()->value(), 100);
    EXPECT_EQ(state().Settings.amplitude, 27);

    // Selecting the selected button again changes nothing.
    radio(1)->click();
    EXPECT_TRUE(radio(1)->isChecked());
    EXPECT_TRUE(slider()->isVisible());
}

TEST_F(ElementSounder, ToneTooHighForTheSampleRateIsReplacedByAMessage) {
    struct Case {
        QString toneHz;
        QString sampleRate;
        bool played;
    };
    const Case cases[] = {
        {"1800", "3000", true}, {"1801", "3000", false}, {"5000", "8333", false},
        {"5000", "8334", true}, {"750", "1000", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.toneHz + " Hz at " + c.sampleRate).toStdString());
        freshWindow();
        typeText("tt");
        retype(1, c.toneHz);
        retype(8, c.sampleRate);  // still focused: the lower bound has not applied
        click(9);
        click(1);
        Keying k;
        k.toneHz = c.toneHz.toInt();
        k.sampleRate = c.sampleRate.toInt();
        if (c.played) {
            EXPECT_EQ(output.timeline, character("-", k));
            EXPECT_TRUE(dialogs.messages.isEmpty());
        } else {
            // In place of the dash only the 250 ms lead-in remains, and the message keeps its two
            // spaces before "too".
            EXPECT_EQ(output.timeline, Timeline{TimelineEvent::wait(250)});
            EXPECT_EQ(dialogs.messages, QStringList{"Sample rate " + c.sampleRate + "  too Low"});
        }
        // The rate is stored even when its tone is refused.
        EXPECT_EQ(state().SampleRate, c.sampleRate.toInt());
        EXPECT_EQ(state().Position, 2) << "the step goes on after the message";
        EXPECT_TRUE(dialogs.errors.isEmpty());
    }
}

TEST_F(ElementSounder, SampleRateNotAnIntegerEndsTheStepAfterTheCharacterGap) {
    typeText("tt");
    click(9);
    click(1);  // one tone at 3000 samples/s
    click(9);
    // "3k" fails integer parsing only when the next step starts.
    retype(8, "3k");
    output.timeline.clear();
    click(1);
    EXPECT_EQ(dialogs.errors, QStringList{"'3k' is not a valid integer value."});
    // The step still waits out its 250 ms gap before it ends.
    EXPECT_EQ(output.timeline, Timeline{TimelineEvent::wait(250)});
    EXPECT_EQ(state().SampleRate, 3000) << "keeps the rate of the last tone";
    EXPECT_EQ(state().Position, 1);
    // Timer 1 is left enabled after the error, so button 9 stops it at the end.
    EXPECT_TRUE(timer(1)->isEnabled());
    click(9);
}

}  // namespace
}  // namespace uitest
