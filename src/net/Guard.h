#pragma once

#include <functional>

namespace net {

/// Runs a UI-thread step so that a failure inside it ends only that step (the windows pass
/// their error-box guard). The plain call lets a failure propagate.
using Guard = std::function<void(const std::function<void()>&)>;

inline void runUnguarded(const std::function<void()>& step) {
    step();
}

}  // namespace net
