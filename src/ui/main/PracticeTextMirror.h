#pragma once

#include <QMetaObject>
#include <QString>
#include <cstdint>

#include "engine/KeyingPorts.h"
#include "engine/PracticeSnapshot.h"

namespace toolkit {
class TextArea;
}

namespace ui {

/// The practice text of the text area as the keying routines read it: a Windows-1252 copy
/// rebuilt at the first read after the text has changed, and extended in place by the
/// appends made through it, so a step reads it in constant time. Lowercasing writes the
/// lowercase text back to the text area (a change notification when it changed). The text
/// area outlives it. UI thread only.
class PracticeTextMirror : public engine::PracticeTextView {
public:
    explicit PracticeTextMirror(toolkit::TextArea& memo);
    ~PracticeTextMirror() override;
    PracticeTextMirror(const PracticeTextMirror&) = delete;
    PracticeTextMirror& operator=(const PracticeTextMirror&) = delete;

    /// Appends text (UTF-16, any line breaks) to the text area and to the copy: one change
    /// notification.
    void appendText(const QString& text);

    void lowercase() override;
    std::int32_t length() const override;
    std::uint8_t charAt(std::int32_t position) const override;

private:
    /// Rebuilds the copy when the text area has changed behind it.
    void refresh() const;

    toolkit::TextArea& m_memo;
    mutable engine::PracticeSnapshot m_copy;
    mutable bool m_stale = true;
    bool m_ownChange = false;  ///< the copy already holds the change being notified
    QMetaObject::Connection m_changes;
};

}  // namespace ui
