#pragma once

#include <QDateTime>
#include <QLabel>
#include <QString>

#include "engine/SpeedFigures.h"
#include "net/classmode/ClassMessage.h"
#include "toolkit/Placing.h"

namespace ui {

/// A caption named name for buddy.
inline QLabel* classLabelFor(const char* name, const QString& text, QWidget* buddy) {
    auto* label = toolkit::named(new QLabel(text), name);
    label->setBuddy(buddy);
    return label;
}

/// A time as the class window shows it, in local time.
inline QString classTimeText(const QDateTime& t) {
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

/// A text's speeds in PARIS terms as they sound on this machine's device.
inline QString parisOf(const net::classmode::ClassKeying& keying, engine::OutputDevice device) {
    return QString::fromStdString(engine::parisPair(device, keying.wpm, keying.spacingWpm));
}

}  // namespace ui
