#pragma once

#include <QImage>
#include <QString>

namespace tour {

/// A terminal window's picture of transcript: lines starting "$ " are commands (the prompt
/// drawn in green), the others output; a carriage return starts its line again, as a
/// terminal overwrites a progress bar. Light monospace text on a dark background, 80 columns
/// wide or as wide as the longest line. UI thread (it draws with Qt's fonts).
QImage terminalPicture(const QString& transcript);

}  // namespace tour
