/*
 * Builds the shell's font, trying Verdana first and then its fallbacks, at a pixel size and
 * weight.
 */
#include "ShellFonts.h"

#include <QStringList>

QFont ShellFont(int pixelSize, QFont::Weight weight) {
    QFont font;
    font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}
