/*
 * Lists the subcommands run in place of the windows, each pairing its name and one-line
 * description with the function that runs it.
 */
#include "cli/Subcommands.h"

#include "cli/ClassBrokerCommand.h"
#include "cli/Render.h"

namespace cli {

std::vector<Subcommand> subcommands() {
    return {{QStringLiteral("render"), QStringLiteral("Writes a text as Morse audio to a file."),
             &runRender},
            {QStringLiteral("class-broker"),
             QStringLiteral("Runs a Mosquitto broker for a class (class mode)."), &runClassBroker}};
}

}  // namespace cli
