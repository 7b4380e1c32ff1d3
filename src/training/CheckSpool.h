#pragma once

#include <QLockFile>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "training/CheckStore.h"

namespace training {

/// One held check as one line of JSON (no line break inside), and back; nullopt for a line
/// that is not one.
QByteArray heldCheckLine(const HeldCheck& held);
std::optional<HeldCheck> heldCheckFromLine(const QByteArray& line);

/// The checks held beside the history, "<history>.pending", one JSON line each, so that
/// quitting loses none. Every copy of the program shares the file: each change is made under
/// a lock file ("<history>.pending.lock", waited for briefly) and written whole, synced and
/// renamed into place, so a crash leaves the old list or the new one.
class CheckSpool {
public:
    explicit CheckSpool(const QString& historyPath);

    const QString& path() const { return m_path; }

    /// Holds the lock until the returned object is dropped; nullptr when another copy keeps
    /// it longer than a moment.
    std::unique_ptr<QLockFile> lock();

    /// Every held check, in the order held. Call with the lock held. Lines that cannot be
    /// read are skipped.
    std::vector<HeldCheck> read() const;
    /// Replaces the list (an empty one removes the file). Call with the lock held. False
    /// when it could not be written.
    bool write(const std::vector<HeldCheck>& held) const;

private:
    QString m_path;
};

}  // namespace training
