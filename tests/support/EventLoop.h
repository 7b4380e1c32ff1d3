#pragma once

#include <functional>

namespace testsupport {

/// Runs the event loop until done() holds or timeoutMs [ms] have passed; returns done().
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

/// Runs the event loop for durationMs [ms].
void runEventsFor(int durationMs);

}  // namespace testsupport
