#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "practice/PracticeTextTarget.h"

namespace practice::test {

/// A practice text that behaves like the window's (equal text is a no-op, clearing is silent)
/// and records every change notification.
class RecordingTarget : public PracticeTextTarget {
public:
    explicit RecordingTarget(std::string initial = {}) : m_text(std::move(initial)) {}

    void clear() override { m_text.clear(); }
    std::string text() const override { return m_text; }
    void setText(std::string_view cp1252) override {
        if (cp1252 == m_text) return;
        m_text = cp1252;
        notifiedLengths.push_back(m_text.size());
        if (keepTexts) notifiedTexts.push_back(m_text);
    }
    void append(char c) override {
        ++appends;
        PracticeTextTarget::append(c);
    }

    bool keepTexts = false;                    ///< copy the text at every notification
    std::vector<std::size_t> notifiedLengths;  ///< text length at each notification
    std::vector<std::string> notifiedTexts;    ///< the text at each notification, if kept
    int appends = 0;

private:
    std::string m_text;
};

}  // namespace practice::test
