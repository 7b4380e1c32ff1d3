#pragma once

#include <vector>

#include "cli/CommandLine.h"

namespace cli {

/// The commands `dravelkine` runs in place of the windows, for parseCommandLine.
std::vector<Subcommand> subcommands();

}  // namespace cli
