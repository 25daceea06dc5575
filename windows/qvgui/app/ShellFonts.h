#pragma once

#include <QFont>

// The shell's typeface: Verdana where the desktop has it, else its closest
// relative. Sizes are in pixels, as the screens were laid out in pixels.
QFont ShellFont(int pixelSize, QFont::Weight weight = QFont::Normal);
