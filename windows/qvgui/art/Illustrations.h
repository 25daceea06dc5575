#pragma once

#include <QColor>
#include <QPainter>
#include <QPointF>

// The things the pictures show, drawn at any place and size: the station,
// a cartridge, a computer, the globe of the internet and a magnifying glass.
namespace Illustrations {

// A station (the linker) with its status lamp; scale 1 is about 80 by 56.
void Station(QPainter& painter, const QPointF& topLeft, qreal scale, const QColor& lamp);
// A toy cartridge with a smiling label; scale 1 is about 40 by 50.
void Cartridge(QPainter& painter, const QPointF& topLeft, qreal scale, const QColor& body);
// A small computer screen on a stand; scale 1 is about 46 by 44.
void Computer(QPainter& painter, const QPointF& topLeft, qreal scale, const QColor& screen);
// The internet globe; its look depends on the state colour.
void Globe(QPainter& painter, const QPointF& centre, qreal radius, const QColor& land, const QColor& sea);
void Magnifier(QPainter& painter, const QPointF& centre, qreal radius);
// Signal arcs beside a point, count of them lit.
void SignalArcs(QPainter& painter, const QPointF& origin, int lit, const QColor& colour);

} // namespace Illustrations
