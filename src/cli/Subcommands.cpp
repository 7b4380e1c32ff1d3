#include "Subcommands.h"

#include "Render.h"

namespace cli {

std::vector<ui::Subcommand> subcommands() {
    return {{QStringLiteral("render"), QStringLiteral("Writes a text as Morse audio to a file."),
             &runRender}};
}

}  // namespace cli
