#pragma once

#include <QCoreApplication>
#include <QThread>
#include <string>
#include <vector>

#include "net/MainWindowLink.h"

/// The practice text as the main window keeps it: assigning an equal text raises no change,
/// clearing raises none, each append raises one. Counts what happened and any call that came
/// from a thread other than the UI thread.
class FakePracticeText : public net::PracticeTextLink {
public:
    void clearPracticeText() override {
        checkThread();
        ++clears;
        text.clear();
    }
    void appendPracticeLine(const std::string& line) override {
        checkThread();
        lines.push_back(line);
        text += line + "\r\n";
        ++changes;
    }
    void dropFinalLineBreak() override {
        checkThread();
        ++drops;
        const std::string shorter =
            text.size() < 2 ? std::string() : text.substr(0, text.size() - 2);
        if (shorter != text) ++changes;
        text = shorter;
    }
    std::string text;
    std::vector<std::string> lines;  ///< every line appended, in order
    int changes = 0;                 ///< change notifications
    int clears = 0;
    int drops = 0;  ///< messages finished
    int offThreadCalls = 0;

protected:
    void checkThread() {
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++offThreadCalls;
    }
};
