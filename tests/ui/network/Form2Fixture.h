#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

#include "support/FakePracticeText.h"
#include "support/Loopback.h"
#include "toolkit/Dispatch.h"
#include "ui/network/PracticeTextColour.h"
#include "ui/network/TForm2.h"

/// The fake practice text, also keeping the colour the window gives it.
class FakePracticeView : public FakePracticeText, public ui::PracticeTextColour {
public:
    void setPracticeTextColour(const QColor& c) override {
        checkThread();
        colour = c;
    }

    QColor colour;  ///< invalid until set
};

/// Records the failures that would have gone to the error box while it exists.
class RecordingReporter : public toolkit::ErrorReporter {
public:
    RecordingReporter() { toolkit::setErrorReporter(this); }
    ~RecordingReporter() override { toolkit::setErrorReporter(nullptr); }
    void report(const QString& message) override { messages.push_back(message); }
    std::vector<QString> messages;
};

/// A network window over a fake practice text, with the error box recorded.
class Form2Test : public testing::Test {
protected:
    Form2Test() { form = std::make_unique<ui::TForm2>(practice, practice, &mainWindow); }

    template <typename Control>
    Control* control(const char* name) const {
        auto* found = form->findChild<Control*>(QString::fromLatin1(name));
        if (found == nullptr) throw std::runtime_error(std::string("no control ") + name);
        return found;
    }
    QPushButton* receiverSwitch() const { return control<QPushButton>("BitBtn1"); }
    QString switchCaption() const { return receiverSwitch()->text(); }

    /// Switches the receiver on at a free port; returns the port.
    std::uint16_t switchOn() {
        const std::uint16_t port = loopback::freePort();
        control<QLineEdit>("Edit3")->setText(QString::number(port));
        receiverSwitch()->click();
        EXPECT_EQ(form->listeningPort(), port);
        return port;
    }

    /// Waits until the receiver has finished count messages in all (messages that append a
    /// line and keep their line break at the end).
    bool waitForMessages(int count) {
        return loopback::waitUntil([&] { return practice.drops >= count; });
    }

    /// Waits until the receiver has served and closed peer's connection (after peer.finish()).
    static bool waitUntilServed(loopback::Peer& peer) {
        return loopback::waitUntil(
            [&] { return peer.endedByReceiver(std::chrono::milliseconds(0)); });
    }

    FakePracticeView practice;
    QWidget mainWindow;
    RecordingReporter errors;
    std::unique_ptr<ui::TForm2> form;  // last: goes before the link it uses
};
