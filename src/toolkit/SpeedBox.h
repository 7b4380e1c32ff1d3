#pragma once

#include <functional>

#include "engine/KeyingSettings.h"

class QSpinBox;

namespace toolkit {

/// Shows the PARIS speed of a spin box's wpm beside its value ("20  (24 PARIS)"), on the device
/// that device() names when it is read: as the value changes, and as the box is shown or takes
/// the focus, since the device may have changed meanwhile. The box owns what watches it. UI
/// thread only.
void showParisBeside(QSpinBox* box, std::function<engine::OutputDevice()> device);

}  // namespace toolkit
