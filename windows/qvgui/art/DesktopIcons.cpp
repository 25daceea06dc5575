/*
 * Draws the desktop icons for the program and its two file types. For each icon, one paint
 * function runs at every size in kSizes: the painter scales a 64-unit drawing to that pixel size,
 * and the writer saves the result in the icon-theme layout. The program icon reuses
 * PaintProgramIcon, so it matches the icon drawn for the resource file.
 */
#include "DesktopIcons.h"

#include "ArtStyle.h"
#include "ArtWriter.h"
#include "Backgrounds.h"
#include "Illustrations.h"

#include <QPainterPath>

#include <functional>

namespace {

using namespace ArtStyle;

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// Every icon is drawn on a 64 by 64 square, scaled to each size.
constexpr qreal kDesignSize = 64;

void PaintImageIcon(QPainter& painter) {
    Illustrations::Cartridge(painter, QPointF(10, 6), 1.1, kBlue);
}

// A page with a folded corner and the internet globe: the script that leads
// to the maker's website.
void PaintScriptIcon(QPainter& painter) {
    QPainterPath page;
    page.moveTo(12, 4);
    page.lineTo(40, 4);
    page.lineTo(52, 16);
    page.lineTo(52, 60);
    page.lineTo(12, 60);
    page.closeSubpath();
    painter.setPen(QPen(kNavy, 2));
    painter.setBrush(kCream);
    painter.drawPath(page);
    painter.setBrush(kSky);
    painter.drawPolygon(QPolygonF({QPointF(40, 4), QPointF(40, 16), QPointF(52, 16)}));
    Illustrations::Globe(painter, QPointF(32, 38), 13, kLeaf, kBlue);
}

void SaveAtEverySize(ArtWriter& writer, const QString& context, const QString& name,
                     const std::function<void(QPainter&)>& paint) {
    for (int size : kSizes) {
        QImage icon = Canvas(size, size);
        QPainter painter(&icon);
        Prepare(painter);
        // At 16 pixels the scale is 16 / 64 = 0.25, so the 64-unit drawing fills the 16-pixel
        // square.
        painter.scale(size / kDesignSize, size / kDesignSize);
        paint(painter);
        // The painter is ended before the save, so all drawing has reached the image when it is
        // written.
        painter.end();
        writer.SaveDesktopIcon(context, name, icon);
    }
}

} // namespace

void DrawDesktopIcons(ArtWriter& writer) {
    SaveAtEverySize(writer, QStringLiteral("apps"), QStringLiteral("example.tollwick.Quorva"), PaintProgramIcon);
    SaveAtEverySize(writer, QStringLiteral("mimetypes"), QStringLiteral("application-x-quorva-image"), PaintImageIcon);
    SaveAtEverySize(writer, QStringLiteral("mimetypes"), QStringLiteral("application-x-quorva-content-script"),
                    PaintScriptIcon);
}
