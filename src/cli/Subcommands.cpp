#include "Subcommands.h"

#include "Render.h"

namespace cli {

std::vector<Subcommand> subcommands() {
    return {{QStringLiteral("render"), QStringLiteral("Writes a text as Morse audio to a file."),
             &runRender}};
}

}  // namespace cli
