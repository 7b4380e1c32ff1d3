#pragma once

#include <QStringList>

namespace cli {

/// The "render" subcommand: keys a text file (or standard input) into an audio file, as a
/// playback of the main window would, with no display. args are the arguments after "render".
/// Prints errors, warnings and, when standard error is a terminal, a progress bar to standard
/// error. Returns the exit status: 0 done, 1 failed, 2 bad arguments, 130 interrupted.
/// Needs a QCoreApplication; main thread only.
int runRender(const QStringList& args);

/// The text of "dravelkine render --help".
QString renderHelp();

}  // namespace cli
