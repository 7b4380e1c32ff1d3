#include "toolkit/Fonts.h"

#include <QStringList>

namespace toolkit {
namespace {

QFont pixelFont(const QStringList& families, int pixelHeight) {
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    return font;
}

}  // namespace

QFont windowFont(int pixelHeight) {
    return pixelFont({QStringLiteral("FreeSans"), QStringLiteral("Liberation Sans")}, pixelHeight);
}

QFont narrowFont(int pixelHeight) {
    QFont font =
        pixelFont({QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Nimbus Sans Narrow")},
                  pixelHeight);
    // A quarter pixel tighter brings "Reading nr: 150000" inside a 97-pixel field at 13 px.
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.25);
    return font;
}

}  // namespace toolkit
