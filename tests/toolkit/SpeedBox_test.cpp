/*
 * Checks showParisBeside, which makes a spin box show its value followed by a bracketed speed that
 * depends on the device the given function returns. The value itself stays an integer, and the
 * text follows each new value. The function is asked again when the box is shown, so a device
 * changed in between counts.
 */
#include "toolkit/SpeedBox.h"

#include <gtest/gtest.h>

#include <QSpinBox>

namespace {

TEST(SpeedBox, ShowsTheParisSpeedOfTheValueOnTheDeviceOfTheMoment) {
    QSpinBox box;
    box.setRange(1, 99);
    box.setValue(20);
    engine::OutputDevice device = engine::OutputDevice::SoundCard;
    toolkit::showParisBeside(&box, [&] { return device; });
    // On the sound card 20 reads as 24 and, below, 13 as 16; on the PC speaker 13 stays 13.
    EXPECT_EQ(box.text(), "20  (24 PARIS)");
    box.setValue(13);
    EXPECT_EQ(box.text(), "13  (16 PARIS)");
    EXPECT_EQ(box.value(), 13) << "the value stays a number";

    device = engine::OutputDevice::PcSpeaker;
    box.show();
    EXPECT_EQ(box.text(), "13  (13 PARIS)") << "a device changed meanwhile counts once shown";
}

}  // namespace
