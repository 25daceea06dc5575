#pragma once

class ArtWriter;
class QPainter;

// The screens' backgrounds (progress 209, testing 205, the plug-in start
// screens 206, 208, 252, 262, 264, 265), the bar pieces (219 to 244) and the
// program's icon (128).
void DrawBackgrounds(ArtWriter& writer);
void DrawBarPieces(ArtWriter& writer);
void DrawIcon(ArtWriter& writer);
// The icon in a 64 by 64 square (the desktop icons scale it).
void PaintProgramIcon(QPainter& painter);
