#include "ui/main/PracticeTextMirror.h"

#include <QHash>
#include <QScopedValueRollback>

#include "engine/PracticeText.h"
#include "toolkit/TextArea.h"

namespace ui {

namespace {

/// Lowercases the practice text character by character with the Windows-1252 mapping, so
/// characters outside that code page stay as they are.
QString lowerPracticeText(const QString& text) {
    static const QHash<char16_t, char16_t> lower = [] {
        QHash<char16_t, char16_t> map;
        for (int code = 0; code < 256; ++code) {
            const char upper = static_cast<char>(code);
            const char lowered = engine::lowerCp1252(upper);
            if (lowered == upper) continue;
            const QString from = engine::fromCp1252(std::string_view(&upper, 1));
            const QString to = engine::fromCp1252(std::string_view(&lowered, 1));
            if (from.size() == 1 && to.size() == 1) map.insert(from[0].unicode(), to[0].unicode());
        }
        return map;
    }();
    QString result = text;
    for (QChar& character : result) {
        const auto found = lower.constFind(character.unicode());
        if (found != lower.constEnd()) character = QChar(*found);
    }
    return result;
}

}  // namespace

PracticeTextMirror::PracticeTextMirror(toolkit::TextArea& memo) : m_memo(memo) {
    m_changes = QObject::connect(&memo, &QPlainTextEdit::textChanged, [this] {
        if (!m_ownChange) m_stale = true;
    });
}

PracticeTextMirror::~PracticeTextMirror() {
    QObject::disconnect(m_changes);
}

void PracticeTextMirror::refresh() const {
    // A silent clear raises no notification; it shows as a change of length.
    if (!m_stale && m_memo.length() == m_copy.length()) return;
    m_copy.assign(engine::toCp1252(m_memo.text()));
    m_stale = false;
}

void PracticeTextMirror::appendText(const QString& text) {
    if (!m_stale) m_copy.append(engine::toCp1252(text));
    const QScopedValueRollback<bool> own(m_ownChange, true);
    m_memo.appendText(text);
}

void PracticeTextMirror::lowercase() {
    refresh();
    // The text area holds a capital exactly where the copy does: characters outside
    // Windows-1252 are '?' in the copy and stay as they are in the text area.
    if (!m_copy.hasCapitals()) return;
    m_copy.lowercase();
    const QScopedValueRollback<bool> own(m_ownChange, true);
    m_memo.assign(lowerPracticeText(m_memo.text()));
}

std::int32_t PracticeTextMirror::length() const {
    refresh();
    return m_copy.length();
}

std::uint8_t PracticeTextMirror::charAt(std::int32_t position) const {
    refresh();
    return m_copy.charAt(position);
}

}  // namespace ui
