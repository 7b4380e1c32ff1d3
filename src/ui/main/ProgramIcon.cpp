/*
 * Builds the title-bar icon from the embedded PNG files, one per listed size.
 */
#include "ui/main/ProgramIcon.h"

namespace ui {

QIcon programIcon() {
    QIcon icon;
    // Each file is registered at its own size, so Qt can pick the closest image for each place
    // that shows the icon.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace ui
