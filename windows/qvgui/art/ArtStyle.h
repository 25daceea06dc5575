#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

// The look shared by every picture of the program: one palette, one
// typeface, soft shadows and rounded shapes.
namespace ArtStyle {

extern const QColor kNavy;
extern const QColor kBlue;
extern const QColor kSky;
extern const QColor kSun;
extern const QColor kOrange;
extern const QColor kCoral;
extern const QColor kLeaf;
extern const QColor kMint;
extern const QColor kCream;
extern const QColor kInk;
extern const QColor kDarkGreen;

// A transparent picture ready for drawing with smooth edges.
QImage Canvas(int width, int height);
// A painter on an image with antialiasing on.
void Prepare(QPainter& painter);
QFont Font(int pixelSize, QFont::Weight weight = QFont::Bold);

// A vertical gradient over the whole rectangle.
void FillGradient(QPainter& painter, const QRectF& area, const QColor& top, const QColor& bottom);
// A rounded, gently shaded shape with a soft shadow below it.
void RoundedPanel(QPainter& painter, const QRectF& area, qreal radius, const QColor& fill,
                  const QColor& outline = Qt::transparent);
// Text centred in a rectangle, with a thin darker outline for legibility.
void CentredText(QPainter& painter, const QRectF& area, const QString& text, const QFont& font, const QColor& colour);
// Text in a rectangle, word-wrapped and centred.
void WrappedText(QPainter& painter, const QRectF& area, const QString& text, const QFont& font, const QColor& colour);
// Little decorations: stars and bubbles.
void Star(QPainter& painter, const QPointF& centre, qreal radius, const QColor& colour);
void Bubble(QPainter& painter, const QPointF& centre, qreal radius, const QColor& colour);
// A smiling face, the mark of the program.
void Smile(QPainter& painter, const QPointF& centre, qreal radius, const QColor& colour);

} // namespace ArtStyle
