/*
 * Loads a ClassRoster from a file, applies each presence and result the instructor client signals,
 * and saves after a short quiet delay. A burst of messages therefore costs one write, and the
 * destructor flushes whatever is still pending.
 */
#include "net/classmode/KeptRoster.h"

#include "net/classmode/RosterStore.h"

namespace net::classmode {
namespace {

constexpr int kSaveDelayMs = 200;

}  // namespace

KeptRoster::KeptRoster(InstructorClient& client, const QString& path, QObject* parent)
    : QObject(parent), m_path(path), m_roster(loadRoster(path, &m_problem)) {
    m_save.setSingleShot(true);
    m_save.setInterval(kSaveDelayMs);
    connect(&m_save, &QTimer::timeout, this, &KeptRoster::flush);
    connect(&client, &InstructorClient::presenceChanged, this,
            [this](const QString& learnerId, const Presence& presence) {
                changed(m_roster.applyPresence(learnerId, presence));
            });
    connect(&client, &InstructorClient::resultReceived, this,
            [this](const QString& learnerId, const LearnerResult& result) {
                changed(m_roster.applyResult(learnerId, result));
            });
}

KeptRoster::~KeptRoster() {
    flush();
}

void KeptRoster::changed(std::size_t row) {
    m_dirty = true;
    // The timer is not restarted while it runs, so a burst is saved 200 ms after its first change,
    // not its last.
    if (!m_save.isActive()) {
        m_save.start();
    }
    emit rowChanged(row);
}

bool KeptRoster::flush() {
    m_save.stop();
    if (!m_dirty) {
        return true;
    }
    if (!saveRoster(m_roster, m_path, &m_problem)) {
        // m_dirty stays true on failure, so a later flush tries again.
        return false;
    }
    m_dirty = false;
    m_problem.clear();
    return true;
}

}  // namespace net::classmode
