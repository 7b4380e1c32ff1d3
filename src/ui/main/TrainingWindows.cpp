#include "TrainingWindows.h"

#include <QMenu>

#include "BandConditionsWindow.h"
#include "ClassWindow.h"
#include "CopyCheckWindow.h"
#include "KochCourseWindow.h"
#include "ManualWindow.h"
#include "SpeedDrillWindow.h"
#include "TrainingCoordinator.h"

namespace ui {

void addTrainingWindows(TrainingCoordinator& training, QMenu& menu) {
    training.addWindow(menu, "Copycheck1", QStringLiteral("Copy check..."),
                       CopyCheckWindow::kWindowName,
                       [](TrainingCoordinator& t) { return new CopyCheckWindow(t); });
    training.addWindow(menu, "Kochcourse1", QStringLiteral("Koch course..."),
                       KochCourseWindow::kWindowName,
                       [](TrainingCoordinator& t) { return new KochCourseWindow(t); });
    training.addWindow(menu, "Speeddrill1", QStringLiteral("Speed drill..."),
                       SpeedDrillWindow::kWindowName,
                       [](TrainingCoordinator& t) { return new SpeedDrillWindow(t); });
    addBandConditionsWindow(training, menu);
    training.addWindow(menu, "Class1", QStringLiteral("Class..."), ClassWindow::kWindowName,
                       [](TrainingCoordinator& t) { return new ClassWindow(t); });
    menu.addSeparator();
    addManualWindow(training, menu);
}

}  // namespace ui
