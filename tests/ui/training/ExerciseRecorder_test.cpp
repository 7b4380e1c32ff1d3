/*
 * Checks that ExerciseRecorder saves a check through the CheckStore only after the playback has
 * ended, with what was keyed, the learner's copy, the keying settings, the exercise context and a
 * conditions text. Each case sets a context and whether the band is on when the playback starts,
 * then flips the band during the playback. The saved conditions must follow the band as it was at
 * the start, and a context with conditions of its own keeps them over the band's description. Each
 * entry is checked twice: as the onSaved callback receives it, and as the store lists it
 * afterwards.
 */
#include "ui/training/ExerciseRecorder.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>
#include <vector>

#include "audio/band/BandConditions.h"
#include "audio/band/BandDescription.h"
#include "audio/band/BandSettings.h"
#include "training/CheckStore.h"
#include "training/HistoryDatabase.h"

namespace ui {
namespace {

TEST(ExerciseRecorder, SavesWhatWasKeyedAndCopiedWithItsContext_AndTheBandAsThePlaybackStarted) {
    audio::BandConditions busy = *audio::findBandPreset("Busy band");
    // The seed is part of the conditions the band is given in each case, so busyWords is the same
    // description the recorder saves when the band was on at the start.
    busy.seed = 5;
    const QString busyWords = QString::fromStdString(audio::describeBand(busy));
    const QString ownWords = QStringLiteral("contest pile-up, 3 callers");
    training::ExerciseContext drill;
    drill.kind = training::ExerciseKind::Drill;
    drill.conditions = ownWords;
    struct Case {
        const char* name;
        training::ExerciseContext context;
        bool bandOn;
        QString conditions;  // as saved
    };
    const Case cases[] = {
        {"practice, clean", {}, false, {}},
        {"a lesson on the band", training::ExerciseContext::ofLesson(3, 0.9), true, busyWords},
        {"a class, clean", training::ExerciseContext::ofClass("c1"), false, {}},
        {"conditions of its own win over the band", drill, true, ownWords},
    };
    QTemporaryDir dir;
    training::HistoryDatabase history(dir.filePath("h.sqlite"));
    training::CheckStore& store = history.store<training::CheckStore>();
    std::vector<training::CheckEntry> saved;
    // The subscription is held for the whole test, so every save in every case reaches saved.
    const auto subscription =
        store.onSaved([&saved](const training::CheckEntry& e) { saved.push_back(e); });
    const engine::KeyingSettings settings{18, 12, 600, engine::OutputDevice::SoundCard};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        audio::BandSettings band;
        band.conditions = busy;
        band.on = c.bandOn;
        ExerciseRecorder recorder(store, &band);
        recorder.setContext(c.context);
        recorder.playbackStarted();
        band.on = !band.on;  // switched while it plays: the start counts
        for (const char ch : std::string("cq k")) {
            recorder.characterKeyed(static_cast<std::uint8_t>(ch), settings);
        }
        EXPECT_EQ(recorder.check("cq"), training::CheckSaving::NotSaved) << "still playing";
        recorder.playbackEnded();
        // Cleared only after the refused check, so the size check below counts just the saved
        // check of this case.
        saved.clear();
        ASSERT_EQ(recorder.check("cq x"), training::CheckSaving::Saved)
            << history.message().toStdString();
        ASSERT_EQ(saved.size(), 1u);
        const training::CheckEntry& e = saved[0];
        EXPECT_EQ(e.sentRecord, "cq k");
        EXPECT_EQ(e.copy, "cq x");
        EXPECT_EQ(e.result.correct, 2);
        EXPECT_EQ(e.settings.wpm, 18);
        EXPECT_EQ(e.kind, c.context.kind);
        EXPECT_EQ(e.lesson, c.context.lesson);
        EXPECT_EQ(e.passMark, c.context.passMark);
        EXPECT_EQ(e.className, c.context.className);
        EXPECT_EQ(e.conditions, c.conditions);
        // Each case adds one check, so the kind and conditions match here only if front() is the
        // check this case just saved.
        const training::CheckSummary stored = store.checks().front();
        EXPECT_EQ(stored.kind, c.context.kind);
        EXPECT_EQ(stored.conditions, c.conditions);
    }
}

}  // namespace
}  // namespace ui
