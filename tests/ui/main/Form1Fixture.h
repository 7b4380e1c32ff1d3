#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <memory>
#include <string_view>
#include <vector>

#include "support/EventLoop.h"
#include "support/RecordingDialogs.h"
#include "support/RecordingOutput.h"
#include "toolkit/LineEdit.h"
#include "toolkit/Panel.h"
#include "toolkit/TextArea.h"
#include "toolkit/Timer.h"
#include "ui/main/TForm1.h"

namespace uitest {

using Timeline = std::vector<testsupport::TimelineEvent>;
using testsupport::TimelineEvent;

// The practice text's colours: its background, and the font at start.
inline const QColor cream(255, 251, 240);
inline const QColor black(0, 0, 0);

/// Element lengths and tone settings of one speed; the defaults are the start-up settings
/// (sound card, 750 Hz, 12 wpm, volume 7, 3000 samples/s).
struct Keying {
    int toneHz = 750;
    int dotMs = 83;
    int dashMs = 250;
    int elementGapMs = 83;
    int charGapMs = 250;
    int wordGapMs = 333;
    int amplitude = 7;
    int sampleRate = 3000;
};

/// Speed "99", spacing "999": the quickest settings, for tests that run many characters.
inline constexpr Keying fast{750, 10, 30, 10, 3, 4, 7, 3000};

/// What one character with pattern (".-", say) adds to the timeline on the sound card.
inline Timeline character(std::string_view pattern, const Keying& k = {}) {
    Timeline events{TimelineEvent::wait(k.charGapMs)};
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (i > 0) events.push_back(TimelineEvent::wait(k.elementGapMs));
        events.push_back(TimelineEvent::tone(k.toneHz, pattern[i] == '.' ? k.dotMs : k.dashMs,
                                             k.amplitude, k.sampleRate));
    }
    return events;
}

inline Timeline operator+(Timeline a, const Timeline& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// The real main window on the offscreen platform, sounding into a recording output.
class Form1Test : public ::testing::Test {
public:
    void SetUp() override { freshWindow(); }

    /// A new main window and empty records, for each row of a table-driven test.
    void freshWindow() {
        form.reset();
        QCoreApplication::processEvents();
        output.timeline.clear();
        output.failSpeechWith({});
        output.onCall(nullptr);
        dialogs.errors.clear();
        dialogs.messages.clear();
        positions.clear();
        form = std::make_unique<ui::TForm1>(output, output);
        form->show();
        QApplication::setActiveWindow(form.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // Every step starts by writing its reading position: log them in order.
        QObject::connect(edit(6), &QLineEdit::textChanged, [this](const QString& text) {
            if (text.startsWith("Reading nr: ")) positions.push_back(text.mid(12).toInt());
        });
    }

    void TearDown() override {
        form.reset();
        // Drop ticks a test left behind so that they cannot reach the next test.
        QCoreApplication::processEvents();
    }

    template <typename T>
    T* find(const QString& name) const {
        auto* object = form->findChild<T*>(name);
        if (object == nullptr) ADD_FAILURE() << "no control " << name.toStdString();
        return object;
    }
    toolkit::TextArea* memo() const { return find<toolkit::TextArea>("Memo1"); }
    toolkit::LineEdit* edit(int n) const {
        return find<toolkit::LineEdit>(QString("Edit%1").arg(n));
    }
    QPushButton* button(int n) const { return find<QPushButton>(QString("Button%1").arg(n)); }
    QCheckBox* checkBox(int n) const { return find<QCheckBox>(QString("CheckBox%1").arg(n)); }
    QRadioButton* radio(int n) const { return find<QRadioButton>(QString("RadioButton%1").arg(n)); }
    toolkit::Panel* panel(int n) const { return find<toolkit::Panel>(QString("Panel%1").arg(n)); }
    toolkit::Timer* timer(int n) const { return find<toolkit::Timer>(QString("Timer%1").arg(n)); }
    QSlider* slider() const { return find<QSlider>("TrackBar1"); }
    engine::SenderState& state() { return form->senderState(); }

    /// Types text into the practice text as the user would, key by key.
    void typeText(const QString& text) { QTest::keyClicks(memo(), text); }
    /// Replaces a field's text as the user would: select all, then type (empty: delete).
    void retype(int editNumber, const QString& text) {
        auto* field = edit(editNumber);
        field->setFocus();
        field->selectAll();
        if (text.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(field, text);
        }
    }
    void useFastSpeed() {
        retype(2, "99");
        retype(3, "999");
    }
    void click(int buttonNumber) { button(buttonNumber)->click(); }
    /// Waits until the playback has ended and the displays have been restored.
    bool waitForEnd(int timeoutMs = 5000) {
        return testsupport::waitUntil(
            [&] { return !state().Running && !timer(1)->isEnabled() && !timer(2)->isEnabled(); },
            timeoutMs);
    }

    testsupport::RecordingOutput output;
    testsupport::RecordingDialogs dialogs;
    std::unique_ptr<ui::TForm1> form;
    std::vector<int> positions;  ///< the reading position of every step, in order
};

}  // namespace uitest
