#pragma once

class QMenu;

namespace ui {

class TrainingCoordinator;

/// Registers every training window with training, each with its entry in menu ("Training").
void addTrainingWindows(TrainingCoordinator& training, QMenu& menu);

}  // namespace ui
