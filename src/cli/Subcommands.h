#pragma once

#include <vector>

#include "CommandLine.h"

namespace cli {

/// The commands `dravelkine` runs in place of the windows, for ui::parseCommandLine.
std::vector<ui::Subcommand> subcommands();

}  // namespace cli
