#pragma once

#include <QPixmap>
#include <QString>

// The program's pictures, kept in its Qt resource: numbered pictures
// (backgrounds, bar pieces), named pictures (buttons, with an up "U" and a
// down "D" state), and the frames of the numbered animation sets.
namespace Pictures {

QPixmap Numbered(int number);
QPixmap Named(const QString& name);
QPixmap Frame(int animationSet, int frame);
// The number of frames an animation set has.
int FrameCount(int animationSet);
// Makes the resource available (it lives in a static library).
void Initialize();

} // namespace Pictures
