/*
 * Fixed RGB colours that the windows share by name; as inline constants, every including file
 * shares one object each.
 */
#pragma once

#include <QColor>

namespace toolkit {

// The windows' named colours.
inline const QColor clRed(255, 0, 0);
inline const QColor clBlue(0, 0, 255);
inline const QColor clCream(255, 251, 240);
inline const QColor clGray(128, 128, 128);
inline const QColor clBlack(0, 0, 0);
inline const QColor clWhite(255, 255, 255);
inline const QColor clMoneyGreen(192, 220, 192);

}  // namespace toolkit
