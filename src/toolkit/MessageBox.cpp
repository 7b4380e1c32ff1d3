/*
 * Routes showMessage through a replaceable reporter whose default opens a modal box with no icon
 * and one OK button; setMessageReporter swaps it, and nullptr restores the default.
 */
#include "toolkit/MessageBox.h"

#include <QMessageBox>

#include "toolkit/Dispatch.h"

namespace toolkit {
namespace {

class PlainMessageBox final : public MessageReporter {
public:
    void show(const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok);
        box.exec();
    }
};

PlainMessageBox g_messageBox;
MessageReporter* g_messageReporter = &g_messageBox;

}  // namespace

void setMessageReporter(MessageReporter* reporter) {
    g_messageReporter = reporter ? reporter : &g_messageBox;
}

void showMessage(const QString& text) {
    g_messageReporter->show(text);
}

}  // namespace toolkit
