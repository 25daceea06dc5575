/*
 * Supplies the palette and the drawing helpers the art code shares: a transparent canvas, painter
 * hints, a font, and routines for gradients, panels, outlined and wrapped text, stars, bubbles and
 * smiles. The helpers that change pen or brush save and restore the painter, so callers keep their
 * own painter state.
 */
#include "ArtStyle.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace ArtStyle {

const QColor kNavy(0x17, 0x3F, 0x78);
const QColor kBlue(0x1E, 0x6F, 0xC8);
const QColor kSky(0x7C, 0xC8, 0xF8);
const QColor kSun(0xFF, 0xD2, 0x3F);
const QColor kOrange(0xFF, 0x8C, 0x42);
const QColor kCoral(0xF2, 0x5C, 0x6E);
const QColor kLeaf(0x3D, 0xBE, 0x5B);
const QColor kMint(0xD8, 0xF7, 0xE0);
const QColor kCream(0xFF, 0xF8, 0xDC);
const QColor kInk(0x23, 0x2F, 0x3E);
const QColor kDarkGreen(0x00, 0x66, 0x00);

QImage Canvas(int width, int height) {
    // Premultiplied ARGB filled with transparent, so unpainted areas stay see-through when the
    // image is composed.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void Prepare(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

QFont Font(int pixelSize, QFont::Weight weight) {
    QFont font;
    // DejaVu Sans comes first here, while the shell's window font tries Verdana first.
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Verdana"), QStringLiteral("Sans Serif")});
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

void FillGradient(QPainter& painter, const QRectF& area, const QColor& top, const QColor& bottom) {
    // The gradient runs from the top edge to the bottom edge, so colour changes only vertically.
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(area, gradient);
}

void RoundedPanel(QPainter& painter, const QRectF& area, qreal radius, const QColor& fill, const QColor& outline) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    // The shadow is the same shape 2.5 pixels lower at alpha 40, drawn first, so the panel covers
    // all of it but a strip along the bottom.
    painter.drawRoundedRect(area.translated(0, 2.5), radius, radius);
    QLinearGradient shade(area.topLeft(), area.bottomLeft());
    shade.setColorAt(0, fill.lighter(112));
    shade.setColorAt(1, fill.darker(106));
    painter.setBrush(shade);
    // A fully transparent outline means no stroke at all.
    painter.setPen(outline.alpha() == 0 ? QPen(Qt::NoPen) : QPen(outline, 2));
    painter.drawRoundedRect(area, radius, radius);
    // A soft highlight along the top edge.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 60));
    // For a 100 by 40 area with radius 10 the highlight is inset 4 pixels on each side, so it is
    // 92 wide, starts 2 pixels down and is 12 high (30% of the height, at least 2).
    painter.drawRoundedRect(QRectF(area.left() + radius * 0.4, area.top() + 2, area.width() - radius * 0.8,
                                   std::max<qreal>(2, area.height() * 0.3)),
                            radius * 0.6, radius * 0.6);
    painter.restore();
}

void CentredText(QPainter& painter, const QRectF& area, const QString& text, const QFont& font, const QColor& colour) {
    painter.save();
    QPainterPath path;
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(text);
    // Centred horizontally by the text's advance; the baseline sits below the centre by half of
    // ascent minus descent, which centres the glyphs vertically.
    const QPointF baseline(area.center().x() - width / 2,
                           area.center().y() + (metrics.ascent() - metrics.descent()) / 2);
    path.addText(baseline, font, text);
    // A darker 2.2-pixel stroke is drawn first and the fill over it, so only the outer half of the
    // stroke shows as an outline.
    painter.setPen(QPen(colour.darker(190), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(path);
    painter.restore();
}

void WrappedText(QPainter& painter, const QRectF& area, const QString& text, const QFont& font, const QColor& colour) {
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    // Plain text, centred and word-wrapped, without the outline CentredText draws.
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text);
    painter.restore();
}

void Star(QPainter& painter, const QPointF& centre, qreal radius, const QColor& colour) {
    QPolygonF points;
    for (int i = 0; i < 10; ++i) {
        // Ten points 36 degrees apart starting straight up, alternating the full radius and 0.45
        // of it, make a five-pointed star.
        const qreal angle = M_PI / 5 * i - M_PI / 2;
        const qreal length = (i % 2 == 0) ? radius : radius * 0.45;
        points << centre + QPointF(std::cos(angle) * length, std::sin(angle) * length);
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPolygon(points);
    painter.restore();
}

void Bubble(QPainter& painter, const QPointF& centre, qreal radius, const QColor& colour) {
    painter.save();
    painter.setPen(QPen(colour, 1.5));
    QColor inside = colour;
    // The inside gets a third of the outline's alpha, for example 255 becomes 85.
    inside.setAlpha(colour.alpha() / 3);
    painter.setBrush(inside);
    painter.drawEllipse(centre, radius, radius);
    painter.restore();
}

void Smile(QPainter& painter, const QPointF& centre, qreal radius, const QColor& colour) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // Two small ellipses above the centre are the eyes.
    painter.drawEllipse(centre + QPointF(-radius * 0.38, -radius * 0.25), radius * 0.13, radius * 0.16);
    painter.drawEllipse(centre + QPointF(radius * 0.38, -radius * 0.25), radius * 0.13, radius * 0.16);
    painter.setPen(QPen(colour, std::max<qreal>(1.5, radius * 0.12), Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock; 200 to 340
    // degrees is the lower part of the ellipse, the mouth.
    painter.drawArc(QRectF(centre.x() - radius * 0.55, centre.y() - radius * 0.45, radius * 1.1, radius * 1.0),
                    200 * 16, 140 * 16);
    painter.restore();
}

} // namespace ArtStyle
