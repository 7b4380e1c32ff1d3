#pragma once

#include <QIcon>

namespace ui {

/// The program's icon at 16 to 256 px, built into the binary, for the windows' title bars.
/// Needs a QGuiApplication. UI thread.
QIcon programIcon();

}  // namespace ui
