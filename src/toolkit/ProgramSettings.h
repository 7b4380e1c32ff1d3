#pragma once

#include <QSettings>

namespace toolkit {

/// The program's own settings file (~/.config/dravelkine/dravelkine.conf), shared by every
/// window that keeps fields across restarts.
QSettings programSettings();

}  // namespace toolkit
