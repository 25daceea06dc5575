/*
 * Draws the objects that recur in the pictures, each in its own small coordinate space. Each
 * function saves the painter state, then translates and scales it or works around a given centre,
 * draws, and restores the state. The caller's pen, brush, transform and clipping are therefore
 * left as they were, and a drawing can be placed at any position and size. The functions build on
 * the panels, smile and palette of ArtStyle.
 */
#include "Illustrations.h"

#include "ArtStyle.h"

#include <QPainterPath>
#include <QRadialGradient>

namespace Illustrations {

using namespace ArtStyle;

void Station(QPainter& painter, const QPointF& topLeft, qreal scale, const QColor& lamp) {
    painter.save();
    painter.translate(topLeft);
    painter.scale(scale, scale);
    RoundedPanel(painter, QRectF(0, 14, 80, 40), 12, kBlue, kNavy);
    // The cartridge slot on top.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kNavy);
    painter.drawRoundedRect(QRectF(18, 8, 44, 12), 4, 4);
    painter.setBrush(QColor(0, 0, 0, 90));
    painter.drawRect(QRectF(22, 12, 36, 4));
    // Lamp with a glow.
    QRadialGradient glow(QPointF(64, 36), 12);
    QColor halo = lamp;
    halo.setAlpha(140);
    glow.setColorAt(0, halo);
    glow.setColorAt(1, Qt::transparent);
    painter.setBrush(glow);
    painter.drawEllipse(QPointF(64, 36), 12, 12);
    painter.setBrush(lamp);
    painter.setPen(QPen(kNavy, 1.5));
    painter.drawEllipse(QPointF(64, 36), 5.5, 5.5);
    // Two round buttons.
    painter.setBrush(kSun);
    painter.drawEllipse(QPointF(16, 36), 5, 5);
    painter.setBrush(kCoral);
    painter.drawEllipse(QPointF(30, 36), 5, 5);
    painter.restore();
}

void Cartridge(QPainter& painter, const QPointF& topLeft, qreal scale, const QColor& body) {
    painter.save();
    painter.translate(topLeft);
    painter.scale(scale, scale);
    QPainterPath shape;
    shape.moveTo(4, 0);
    shape.lineTo(36, 0);
    shape.quadTo(40, 0, 40, 4);
    shape.lineTo(40, 40);
    shape.lineTo(34, 46);
    shape.lineTo(6, 46);
    shape.lineTo(0, 40);
    shape.lineTo(0, 4);
    shape.quadTo(0, 0, 4, 0);
    // The outline is a darker shade of the body, so any body colour gets a matching edge.
    painter.setPen(QPen(body.darker(150), 2));
    painter.setBrush(body);
    painter.drawPath(shape);
    // Contacts along the bottom edge.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kSun.darker(110));
    // Six contacts are placed 4.4 units apart starting at x = 8; the last one spans 30 to 32.6,
    // inside the bottom edge that runs from 6 to 34.
    for (int i = 0; i < 6; ++i)
        painter.drawRect(QRectF(8 + i * 4.4, 41, 2.6, 4));
    // The label with a smile.
    painter.setBrush(kCream);
    painter.drawRoundedRect(QRectF(6, 6, 28, 26), 5, 5);
    Smile(painter, QPointF(20, 20), 10, kInk);
    painter.restore();
}

void Computer(QPainter& painter, const QPointF& topLeft, qreal scale, const QColor& screen) {
    painter.save();
    painter.translate(topLeft);
    painter.scale(scale, scale);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kNavy);
    // The stand is drawn before the screen panel, so the panel covers its top.
    painter.drawRect(QRectF(19, 30, 8, 8));
    painter.drawRoundedRect(QRectF(10, 37, 26, 5), 2.5, 2.5);
    RoundedPanel(painter, QRectF(0, 0, 46, 32), 5, kInk);
    painter.setBrush(screen);
    painter.drawRoundedRect(QRectF(4, 4, 38, 23), 3, 3);
    Smile(painter, QPointF(23, 16), 9, kNavy);
    painter.restore();
}

void Globe(QPainter& painter, const QPointF& centre, qreal radius, const QColor& land, const QColor& sea) {
    painter.save();
    painter.setPen(QPen(sea.darker(160), 2));
    // The highlight centre sits up and to the left of the middle, so the sea looks lit from the
    // top left.
    QRadialGradient water(centre - QPointF(radius * 0.35, radius * 0.35), radius * 1.4);
    water.setColorAt(0, sea.lighter(140));
    water.setColorAt(1, sea);
    painter.setBrush(water);
    painter.drawEllipse(centre, radius, radius);
    QPainterPath clip;
    // The land is clipped one unit inside the rim, so it never covers the outline.
    clip.addEllipse(centre, radius - 1, radius - 1);
    painter.setClipPath(clip);
    painter.setPen(Qt::NoPen);
    painter.setBrush(land);
    painter.drawEllipse(centre + QPointF(-radius * 0.45, -radius * 0.3), radius * 0.5, radius * 0.35);
    painter.drawEllipse(centre + QPointF(radius * 0.35, radius * 0.35), radius * 0.45, radius * 0.3);
    painter.drawEllipse(centre + QPointF(radius * 0.5, -radius * 0.55), radius * 0.25, radius * 0.18);
    // Clipping is turned off again so that the meridian and the equator line reach the globe's
    // edge.
    painter.setClipping(false);
    painter.setPen(QPen(QColor(255, 255, 255, 120), 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius * 0.45, radius);
    painter.drawLine(centre - QPointF(radius, 0), centre + QPointF(radius, 0));
    painter.restore();
}

void Magnifier(QPainter& painter, const QPointF& centre, qreal radius) {
    painter.save();
    // The handle is drawn first so the lens covers its inner end. The pen widths are fractions of
    // the radius, so the glass keeps its proportions at any size.
    painter.setPen(QPen(kOrange.darker(130), radius * 0.32, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre + QPointF(radius * 0.7, radius * 0.7), centre + QPointF(radius * 1.5, radius * 1.5));
    painter.setPen(QPen(kInk, radius * 0.18));
    painter.setBrush(QColor(200, 235, 255, 150));
    painter.drawEllipse(centre, radius, radius);
    painter.setPen(QPen(QColor(255, 255, 255, 200), radius * 0.1, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree, so the glint runs 60 degrees, starting at 100
    // degrees.
    painter.drawArc(QRectF(centre.x() - radius * 0.6, centre.y() - radius * 0.6, radius * 1.2, radius * 1.2), 100 * 16,
                    60 * 16);
    painter.restore();
}

void SignalArcs(QPainter& painter, const QPointF& origin, int lit, const QColor& colour) {
    painter.save();
    for (int i = 0; i < 3; ++i) {
        // Arcs with an index below lit take the colour and the rest are faint white; lit = 2
        // colours the inner two.
        QColor arc = i < lit ? colour : QColor(255, 255, 255, 70);
        painter.setPen(QPen(arc, 3, Qt::SolidLine, Qt::RoundCap));
        const qreal r = 7 + i * 6;
        // The radii are 7, 13 and 19, and each arc spans 50 degrees, starting 20 degrees above the
        // rightward horizontal.
        painter.drawArc(QRectF(origin.x() - r, origin.y() - r, r * 2, r * 2), 20 * 16, 50 * 16);
    }
    painter.restore();
}

} // namespace Illustrations
