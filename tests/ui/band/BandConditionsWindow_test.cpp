/*
 * Tests the band conditions window through a whole program start: each test builds a session, a
 * training coordinator and the window's registration, with user settings redirected to a temporary
 * directory so that no test reads another's file. Controls are found by object name and driven as
 * a learner would drive them. The session's band settings, the summary label and every control are
 * then compared with the presets and with the edited values. The tests cover choosing presets,
 * edits reaching the session at once, keeping settings across a new window and a new start, what a
 * playback hands to the output, and the naming of the menu entry and of every control.
 */
#include "ui/band/BandConditionsWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "audio/band/BandDescription.h"
#include "support/VirtualSession.h"
#include "ui/training/TrainingCoordinator.h"

namespace ui {
namespace {

using audio::BandConditions;

// A program start: a session and its coordinator, the band window registered as the main
// window registers it, reading the settings file of the test.
struct Start {
    // The coordinator takes the session and the random source by reference, and the window is
    // registered into the menu; all three are declared above it, so they are built before it.
    explicit Start(const QString& historyPath) : training(session, nullptr, random, historyPath) {
        addBandConditionsWindow(training, menu);
    }

    // Looked up through the coordinator by name; once the window has been deleted, a later call
    // yields a fresh window over the same session, which the settings test relies on.
    BandConditionsWindow& window() {
        return training.window<BandConditionsWindow>(BandConditionsWindow::kWindowName);
    }
    template <typename T>
    T* child(const char* name) {
        // A missing control records a non-fatal failure that names it, so one typo shows which
        // object name the window lacks.
        T* found = window().findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    int spin(const char* name) { return child<QSpinBox>(name)->value(); }
    /// Picks a preset as the learner does.
    void choosePreset(const char* name) {
        // The preset is looked up by its shown text, so a renamed preset fails here with its name.
        auto* preset = child<QComboBox>("preset");
        const int index = preset->findText(QLatin1String(name));
        // A fatal assertion inside a void helper returns from this helper only; the calling test
        // carries on.
        ASSERT_GE(index, 0) << name;
        preset->setCurrentIndex(index);
        // setCurrentIndex emits no activated signal, which Qt sends only on user interaction, so
        // it is emitted by hand to reach the window as a real pick would.
        emit preset->activated(index);
    }

    uitest::VirtualSession session;
    // A generator that always returns the same value keeps every run repeatable.
    practice::Random random{[] { return 11u; }};
    QMenu menu;
    TrainingCoordinator training;
};

class BandConditionsWindowTest : public testing::Test {
protected:
    BandConditionsWindowTest() {
        // Runs before any Start exists, because m_settings is built before this body; every start
        // in the test then reads and writes settings inside that temporary directory.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    }

    std::unique_ptr<Start> start() {
        // Every start in one test uses the same history file, so a second start sees what the
        // first one left.
        return std::make_unique<Start>(m_history.filePath("history.sqlite"));
    }

    // Destroyed with the fixture, which removes the settings written during the test.
    QTemporaryDir m_settings;
    QTemporaryDir m_history;
};

// Every control against the conditions it shows, as the window rounds them.
void expectControlsShow(Start& s, const audio::BandSettings& band) {
    // The spin boxes hold whole numbers while the conditions hold doubles, so each comparison
    // assumes values the spin boxes can show exactly.
    const BandConditions& c = band.conditions;
    EXPECT_EQ(s.child<QCheckBox>("bandOn")->isChecked(), band.on);
    EXPECT_EQ(s.spin("filterWidth"), c.filterWidthHz);
    EXPECT_EQ(s.child<QGroupBox>("noise")->isChecked(), c.noise);
    EXPECT_EQ(s.spin("snr"), c.snrDb);
    EXPECT_EQ(s.child<QGroupBox>("fading")->isChecked(), c.fading);
    EXPECT_EQ(s.spin("fadingDepth"), c.fadingDepthDb);
    EXPECT_EQ(s.spin("fadingPeriod"), c.fadingPeriodS);
    EXPECT_EQ(s.child<QComboBox>("fadingShape")->currentText(),
              c.fadingShape == audio::FadingShape::Sine ? "Sine" : "Random");
    EXPECT_EQ(s.child<QGroupBox>("flutter")->isChecked(), c.flutter);
    EXPECT_EQ(s.spin("flutterRate"), c.flutterHz);
    EXPECT_EQ(s.child<QGroupBox>("statics")->isChecked(), c.statics);
    EXPECT_EQ(s.spin("crashRate"), c.crashesPerMinute);
    EXPECT_EQ(s.spin("crashStrength"), c.crashStrengthDb);
    EXPECT_EQ(s.spin("stationCount"), c.stationCount);
    // Every station slot is checked, not only the first stationCount: slots beyond the count must
    // still show their values but be disabled.
    for (int i = 0; i < BandConditions::kMaxStations; ++i) {
        SCOPED_TRACE(i + 1);
        const audio::OtherStation& station = c.stations[static_cast<std::size_t>(i)];
        const std::string n = "station" + std::to_string(i + 1);
        EXPECT_EQ(s.spin((n + "Offset").c_str()), station.offsetHz);
        EXPECT_EQ(s.spin((n + "Wpm").c_str()), station.wpm);
        EXPECT_EQ(s.spin((n + "Strength").c_str()), station.strengthDb);
        // Only the offset field is checked for being enabled, standing for its whole station row.
        EXPECT_EQ(s.child<QSpinBox>((n + "Offset").c_str())->isEnabled(), i < c.stationCount);
    }
    // The seed is shown as decimal text in a line edit, since a spin box cannot hold the full
    // unsigned range.
    EXPECT_EQ(s.child<QLineEdit>("seed")->text(), QString::number(c.seed));
    EXPECT_EQ(s.spin("softEdges"), band.softEdgesMs);
}

TEST_F(BandConditionsWindowTest, StartsWithEverythingOff_AndAPresetSetsEveryControlAndTheSession) {
    auto s = start();
    // With an empty settings directory, the first start must leave the session at default band
    // settings and show them.
    EXPECT_EQ(s->session.band, audio::BandSettings{}) << "nothing kept yet: all off";
    expectControlsShow(*s, audio::BandSettings{});
    EXPECT_EQ(s->child<QLabel>("summary")->text(), "Off: playbacks sound a clean tone.");

    auto* presets = s->child<QComboBox>("preset");
    // The combo box must list exactly the presets from bandPresets, in the same order, since item
    // i is matched with preset i below.
    ASSERT_EQ(presets->count(), 6);
    // Set before any preset is chosen, to show that presets never change the soft edges.
    s->child<QSpinBox>("softEdges")->setValue(4);
    for (int i = 0; i < presets->count(); ++i) {
        const audio::BandPreset& preset = audio::bandPresets()[static_cast<std::size_t>(i)];
        SCOPED_TRACE(std::string(preset.name));
        EXPECT_EQ(presets->itemText(i).toStdString(), preset.name);
        // A new seed before each preset makes the seed differ, so the check that follows proves
        // the preset restores its own seed as well.
        s->child<QPushButton>("newSeed")->click();
        s->choosePreset(presets->itemText(i).toLatin1().constData());
        EXPECT_TRUE(s->session.band.on) << "a chosen preset is heard";
        EXPECT_EQ(s->session.band.conditions, preset.conditions) << "its seed included";
        EXPECT_EQ(s->session.band.softEdgesMs, 4) << "the live tone's edges are no part of it";
        // Checked against the session rather than the preset, so the soft edges of 4 are included
        // in the comparison.
        expectControlsShow(*s, s->session.band);
        // The summary must be the same text that describeBand builds from the preset's conditions.
        EXPECT_EQ(s->child<QLabel>("summary")->text().toStdString(),
                  audio::describeBand(preset.conditions));
    }
}

// Each edit is applied in turn and checked against the session at once, with no apply step
// between.
TEST_F(BandConditionsWindowTest, EachEditReachesTheSessionAtOnce) {
    auto s = start();
    // A reference into the session, so later reads see each change the window makes.
    BandConditions& c = s->session.band.conditions;
    struct Edit {
        // Names the step in SCOPED_TRACE output when an edit fails.
        const char* what;
        std::function<void(Start&)> edit;
        std::function<bool(const audio::BandSettings&)> reached;
    };
    // The order matters: the station count is raised to 2 before the second station's fields are
    // edited, and every target value differs from the state left by earlier steps, since each edit
    // must start out not yet reached.
    const Edit edits[] = {
        {"on", [](Start& w) { w.child<QCheckBox>("bandOn")->click(); },
         [](const audio::BandSettings& b) { return b.on; }},
        {"filter", [](Start& w) { w.child<QSpinBox>("filterWidth")->setValue(2500); },
         [](const audio::BandSettings& b) { return b.conditions.filterWidthHz == 2500.0; }},
        {"noise", [](Start& w) { w.child<QGroupBox>("noise")->setChecked(true); },
         [](const audio::BandSettings& b) { return b.conditions.noise; }},
        {"snr", [](Start& w) { w.child<QSpinBox>("snr")->setValue(-10); },
         [](const audio::BandSettings& b) { return b.conditions.snrDb == -10.0; }},
        {"fading", [](Start& w) { w.child<QGroupBox>("fading")->setChecked(true); },
         [](const audio::BandSettings& b) { return b.conditions.fading; }},
        {"depth", [](Start& w) { w.child<QSpinBox>("fadingDepth")->setValue(30); },
         [](const audio::BandSettings& b) { return b.conditions.fadingDepthDb == 30.0; }},
        {"period", [](Start& w) { w.child<QSpinBox>("fadingPeriod")->setValue(2); },
         [](const audio::BandSettings& b) { return b.conditions.fadingPeriodS == 2.0; }},
        {"shape", [](Start& w) { w.child<QComboBox>("fadingShape")->setCurrentIndex(1); },
         [](const audio::BandSettings& b) {
             // Index 1 of the shape combo box is Sine, the value the default is not.
             return b.conditions.fadingShape == audio::FadingShape::Sine;
         }},
        {"flutter", [](Start& w) { w.child<QGroupBox>("flutter")->setChecked(true); },
         [](const audio::BandSettings& b) { return b.conditions.flutter; }},
        {"flutter rate", [](Start& w) { w.child<QSpinBox>("flutterRate")->setValue(20); },
         [](const audio::BandSettings& b) { return b.conditions.flutterHz == 20.0; }},
        {"static", [](Start& w) { w.child<QGroupBox>("statics")->setChecked(true); },
         [](const audio::BandSettings& b) { return b.conditions.statics; }},
        {"crashes", [](Start& w) { w.child<QSpinBox>("crashRate")->setValue(120); },
         [](const audio::BandSettings& b) { return b.conditions.crashesPerMinute == 120.0; }},
        {"crash strength", [](Start& w) { w.child<QSpinBox>("crashStrength")->setValue(-20); },
         [](const audio::BandSettings& b) { return b.conditions.crashStrengthDb == -20.0; }},
        {"stations", [](Start& w) { w.child<QSpinBox>("stationCount")->setValue(2); },
         [](const audio::BandSettings& b) { return b.conditions.stationCount == 2; }},
        {"station speed", [](Start& w) { w.child<QSpinBox>("station2Wpm")->setValue(35); },
         [](const audio::BandSettings& b) { return b.conditions.stations[1].wpm == 35.0; }},
        {"station strength", [](Start& w) { w.child<QSpinBox>("station2Strength")->setValue(-30); },
         [](const audio::BandSettings& b) { return b.conditions.stations[1].strengthDb == -30.0; }},
        {"seed",
         [](Start& w) {
             // The seed field applies only when editing finishes, not on each keystroke.
             auto* seed = w.child<QLineEdit>("seed");
             // The largest 64-bit unsigned value, to show that the field takes the full range
             // without overflow.
             seed->setText("18446744073709551615");
             // setText does not emit editingFinished, so it is sent by hand as if the user left
             // the field.
             emit seed->editingFinished();
         },
         [](const audio::BandSettings& b) { return b.conditions.seed == 18446744073709551615u; }},
        {"soft edges", [](Start& w) { w.child<QSpinBox>("softEdges")->setValue(20); },
         [](const audio::BandSettings& b) { return b.softEdgesMs == 20; }},
    };
    // Checking false before and true after means an edit that changed nothing cannot pass by
    // accident.
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        // The message reads "already so" when the session already held the value before the edit.
        EXPECT_FALSE(e.reached(s->session.band)) << "already so";
        e.edit(*s);
        EXPECT_TRUE(e.reached(s->session.band));
    }
    // After every edit the combined conditions must still pass their own validation.
    EXPECT_NO_THROW(c.validate());
    // The summary follows the live conditions, not only the chosen presets.
    EXPECT_EQ(s->child<QLabel>("summary")->text().toStdString(), audio::describeBand(c));

    auto* seed = s->child<QLineEdit>("seed");
    // An empty field is not taken as a seed: the session keeps its value and the field is refilled
    // with it.
    seed->clear();
    emit seed->editingFinished();
    EXPECT_EQ(c.seed, 18446744073709551615u) << "an emptied seed field changes nothing";
    EXPECT_EQ(seed->text(), "18446744073709551615");

    // A station's offset steps over the gap around the tone, and a value in it is not taken.
    auto* offset = s->child<QSpinBox>("station1Offset");
    // Stepping down from 50 lands on -50 and stepping up returns to 50: the values between them
    // around the tone are skipped.
    offset->setValue(50);
    offset->stepBy(-1);
    EXPECT_EQ(c.stations[0].offsetHz, -50.0);
    offset->stepBy(1);
    EXPECT_EQ(c.stations[0].offsetHz, 50.0);
    // Typed with keys and confirmed with Return, as a learner would, so the spin box's own
    // validation is exercised.
    offset->setFocus();
    offset->selectAll();
    QTest::keyClicks(offset, "20");
    QTest::keyClick(offset, Qt::Key_Return);
    // 20 lies in the gap, so it is refused and the offset stays at 50.
    EXPECT_EQ(c.stations[0].offsetHz, 50.0);
    EXPECT_NO_THROW(c.validate());

    // Edited back to a preset's values, the preset shows as chosen.
    s->choosePreset("Polar flutter");
    s->child<QSpinBox>("snr")->setValue(13);
    s->choosePreset("Quiet band");
    s->child<QGroupBox>("noise")->setChecked(false);
    s->child<QGroupBox>("flutter")->setChecked(true);
    s->child<QSpinBox>("flutterRate")->setValue(12);
    s->child<QGroupBox>("fading")->setChecked(true);
    s->child<QSpinBox>("fadingDepth")->setValue(8);
    s->child<QSpinBox>("fadingPeriod")->setValue(8);
    s->child<QGroupBox>("noise")->setChecked(true);
    // One field still differs, so the combo box keeps showing the preset chosen last.
    EXPECT_EQ(s->child<QComboBox>("preset")->currentText(), "Quiet band") << "not yet";
    s->child<QSpinBox>("snr")->setValue(12);
    // Once the last differing field matches, the combo box switches to the preset whose values the
    // controls now hold.
    EXPECT_EQ(s->child<QComboBox>("preset")->currentText(), "Polar flutter");
}

// Settings are kept without the window ever being opened, and are loaded into the session at the
// next start.
TEST_F(BandConditionsWindowTest, KeepsTheSettingsForANewWindowAndTheNextStart_WithoutOpeningIt) {
    audio::BandSettings chosen;
    {
        auto s = start();
        // A preset followed by edits, so the kept state matches no preset.
        s->choosePreset("Contest pile-up");
        s->child<QSpinBox>("station3Offset")->setValue(-700);
        s->child<QComboBox>("fadingShape")->setCurrentIndex(1);
        s->child<QPushButton>("newSeed")->click();
        s->child<QSpinBox>("softEdges")->setValue(6);
        // A copy of the session's settings, compared below against a new window and a new start.
        chosen = s->session.band;
        EXPECT_NE(chosen.conditions.seed, 1u);
        EXPECT_EQ(chosen.conditions.stations[2].offsetHz, -700.0);

        // A new window over the same session shows what the first left.
        delete &s->window();
        expectControlsShow(*s, chosen);
    }
    // The first start is gone by now; this one reads the same temporary settings file.
    auto next = start();
    EXPECT_EQ(next->session.band, chosen) << "loaded at start, before the window opens";
    expectControlsShow(*next, chosen);

    // Conditions out of range in the file leave the band clean; the rest is taken.
    {
        // The same settings store the program uses, scoped to the temporary directory by the
        // fixture.
        QSettings file(QStringLiteral("dravelkine"), QStringLiteral("dravelkine"));
        // An out-of-range signal-to-noise ratio makes the kept conditions fail validation at the
        // next load.
        file.setValue(QStringLiteral("band/snrDb"), 99);
    }
    // Only the conditions fall back to defaults; the on switch and the soft edges are still read
    // from the file.
    auto damaged = start();
    EXPECT_TRUE(damaged->session.band.on);
    EXPECT_EQ(damaged->session.band.softEdgesMs, 6);
    EXPECT_EQ(damaged->session.band.conditions, BandConditions{});
}

// The output receives the band only at a playback after the band is switched on.
TEST_F(BandConditionsWindowTest, APlaybackAfterSwitchingOnHandsTheConditionsToTheOutput) {
    auto s = start();
    s->session.text.assign("ab");
    s->session.playFromStart();
    // At default settings no live sound is sent at all.
    EXPECT_TRUE(s->session.output.liveSounds.empty()) << "all off: nothing to tell the output";

    s->choosePreset("Summer static");
    s->child<QSpinBox>("softEdges")->setValue(3);
    s->session.playFromStart();
    // One entry from the start of the playback and one from its end.
    ASSERT_EQ(s->session.output.liveSounds.size(), 2u);
    const audio::LiveSound& sound = s->session.output.liveSounds[0];
    ASSERT_TRUE(sound.band.has_value());
    // The output receives the preset's conditions as they are.
    EXPECT_EQ(*sound.band, *audio::findBandPreset("Summer static"));
    EXPECT_EQ(sound.softEdgesMs, 3);
    EXPECT_TRUE(s->session.output.liveSounds[1].clean()) << "the end of the playback";

    // Switched off, the soft edges still reach the live tone, the band does not.
    s->child<QCheckBox>("bandOn")->click();
    s->session.playFromStart();
    // Two more entries from the second playback; index 2 is its start.
    ASSERT_EQ(s->session.output.liveSounds.size(), 4u);
    // With the band off, its start carries no band but keeps the soft edges.
    EXPECT_FALSE(s->session.output.liveSounds[2].band.has_value());
    EXPECT_EQ(s->session.output.liveSounds[2].softEdgesMs, 3);
}

// The window is reachable through the single menu entry added at registration.
TEST_F(BandConditionsWindowTest, ItsMenuEntryOpensIt_AndEveryControlIsNamed) {
    auto s = start();
    ASSERT_EQ(s->menu.actions().size(), 1);
    QAction* entry = s->menu.actions().front();
    // The entry has a fixed object name so it can be found by name.
    EXPECT_EQ(entry->objectName(), "Bandconditions1");
    EXPECT_EQ(entry->text(), "Band conditions...");
    entry->trigger();
    BandConditionsWindow& w = s->window();
    EXPECT_TRUE(w.isVisible());
    // Non-modal, so practice can go on while it is open.
    EXPECT_FALSE(w.isModal());
    EXPECT_EQ(w.windowTitle(), "Band conditions");
    for (QWidget* control : w.findChildren<QWidget*>()) {
        // Widgets that take no focus, and labels, are skipped: only controls the user can reach
        // must carry names.
        if (!control->focusPolicy() || qobject_cast<QLabel*>(control)) continue;
        // Qt's own inner widgets, such as the line edit inside a spin box, carry names starting
        // with qt_ and are not the window's controls.
        if (control->objectName().startsWith("qt_")) continue;
        SCOPED_TRACE(control->metaObject()->className());
        EXPECT_FALSE(control->objectName().isEmpty());
        // Every control needs an accessible name for screen readers; the failure names the object.
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    }
    // The accessible name is the text of its label.
    EXPECT_EQ(s->child<QSpinBox>("snr")->accessibleName(), "Signal-to-noise ratio (dB):");
    // The spin box range comes from the allowed range in BandConditions, so the window cannot
    // offer a value that would fail validation.
    EXPECT_EQ(s->child<QSpinBox>("snr")->minimum(), BandConditions::kSnrDb.low);
    EXPECT_EQ(s->child<QSpinBox>("snr")->maximum(), BandConditions::kSnrDb.high);
}

}  // namespace
}  // namespace ui
