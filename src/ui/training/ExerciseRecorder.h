#pragma once

#include <QString>

#include "engine/KeyingPorts.h"
#include "training/CheckSession.h"
#include "training/ExerciseContext.h"

namespace audio {
struct BandSettings;
}

namespace ui {

/// Records a copy exercise into the history: the text a playback really keyed, the learner's
/// copy and what the exercise belongs to, saved as one check per record. Any window that plays
/// something for the learner to copy adds it as a record listener of its player (or feeds it
/// the same calls), sets the context and hands it the copy. UI thread only.
class ExerciseRecorder : public engine::KeyingRecord {
public:
    /// store: where the checks go; band: read as each record begins for the conditions it was
    /// heard under, unless the context names them (nullptr: a clean tone). Both outlive the
    /// recorder.
    explicit ExerciseRecorder(training::CheckStore& store,
                              const audio::BandSettings* band = nullptr);

    /// What the following records belong to.
    void setContext(training::ExerciseContext context) { m_session.setContext(std::move(context)); }
    const training::ExerciseContext& context() const { return m_session.context(); }

    /// A new playback from the first character: a new, empty record.
    void playbackStarted() override;
    /// One character really keyed, with the settings it was keyed with.
    void characterKeyed(std::uint8_t code, const engine::KeyingSettings& settings) override;
    /// The playback ended: the next check is saved.
    void playbackEnded() override { m_session.ended(); }

    /// Checks copy against what has been keyed so far; once the playback has ended, saves it
    /// (replacing an earlier save of the same record).
    training::CheckSaving check(const QString& copy) { return m_session.check(copy); }

    const training::CopyRecord& record() const { return m_session.record(); }
    /// The last result of check().
    const training::CheckResult& result() const { return m_session.result(); }

private:
    training::CheckSession m_session;
    const audio::BandSettings* m_band;
};

}  // namespace ui
