/*
 * Feeds a player's record events into the check session and gives each new record the conditions
 * it was heard under. Those the exercise context names come first; otherwise the band's current
 * conditions are described as text, or left empty.
 */
#include "ui/training/ExerciseRecorder.h"

#include "audio/band/BandDescription.h"
#include "audio/band/BandSettings.h"

namespace ui {

ExerciseRecorder::ExerciseRecorder(training::CheckStore& store, const audio::BandSettings* band)
    : m_session(store), m_band(band) {}

void ExerciseRecorder::playbackStarted() {
    const training::ExerciseContext& context = m_session.context();
    // Conditions named by the context win over whatever the band holds now.
    if (context.conditions) {
        m_session.started(*context.conditions);
        return;
    }
    // The band as this playback starts: the player reads it at the same moment.
    const bool onBand = m_band != nullptr && m_band->conditionsApplied();
    // An absent band, or one whose conditions are not applied, gives an empty description.
    m_session.started(onBand ? QString::fromStdString(audio::describeBand(m_band->conditions))
                             : QString());
}

void ExerciseRecorder::characterKeyed(std::uint8_t code, const engine::KeyingSettings& settings) {
    m_session.keyed(code, settings);
}

}  // namespace ui
