#pragma once

#include <QFont>

namespace toolkit {

/// The windows' face in place of "MS Sans Serif" and Tahoma, at a character height [px]:
/// FreeSans (fonts-freefont-ttf), whose captions at 11 and 13 px come within a pixel or two
/// of those faces, so they fit the windows' fixed places. Any thread.
QFont windowFont(int pixelHeight);

/// The narrow cut of a plain sans-serif face (Liberation Sans Narrow, fonts-liberation), for
/// fields whose longest value is wider than the designed face allows at that height [px].
QFont narrowFont(int pixelHeight);

}  // namespace toolkit
