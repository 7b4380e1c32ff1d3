/*
 * Registers each training window with the coordinator. Each call passes the menu, an object name,
 * a caption, the window's name and a factory lambda that builds the window on the coordinator it
 * is given.
 */
#include "ui/main/TrainingWindows.h"

#include <QMenu>

#include "ui/band/BandConditionsWindow.h"
#include "ui/classroom/ClassWindow.h"
#include "ui/copycheck/CopyCheckWindow.h"
#include "ui/drill/SpeedDrillWindow.h"
#include "ui/koch/KochCourseWindow.h"
#include "ui/manual/ManualWindow.h"
#include "ui/training/TrainingCoordinator.h"

namespace ui {

void addTrainingWindows(TrainingCoordinator& training, QMenu& menu) {
    // Copy check alone is registered through addCopySheet rather than addWindow.
    training.addCopySheet(menu, "Copycheck1", QStringLiteral("Copy check..."),
                          CopyCheckWindow::kWindowName,
                          [](TrainingCoordinator& t) { return new CopyCheckWindow(t); });
    training.addWindow(menu, "Kochcourse1", QStringLiteral("Koch course..."),
                       KochCourseWindow::kWindowName,
                       [](TrainingCoordinator& t) { return new KochCourseWindow(t); });
    training.addWindow(menu, "Speeddrill1", QStringLiteral("Speed drill..."),
                       SpeedDrillWindow::kWindowName,
                       [](TrainingCoordinator& t) { return new SpeedDrillWindow(t); });
    // The band conditions and manual windows are registered by their own helper functions rather
    // than by an inline factory here.
    addBandConditionsWindow(training, menu);
    training.addWindow(menu, "Class1", QStringLiteral("Class..."), ClassWindow::kWindowName,
                       [](TrainingCoordinator& t) { return new ClassWindow(t); });
    // The separator goes in after the windows above and before the manual's entry.
    menu.addSeparator();
    addManualWindow(training, menu);
}

}  // namespace ui
