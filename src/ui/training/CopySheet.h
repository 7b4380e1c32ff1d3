#pragma once

#include "training/ExerciseContext.h"

namespace ui {

/// Where the learner types his copy of what the main window plays: the window a copy exercise
/// opens before its playback starts. UI thread only.
class CopySheet {
public:
    virtual ~CopySheet() = default;

    /// A copy exercise of context is about to play: the following records carry context, the
    /// sheet comes to the front with the focus where the learner types, and a new, empty
    /// record begins.
    virtual void beginCopy(const training::ExerciseContext& context) = 0;
};

}  // namespace ui
