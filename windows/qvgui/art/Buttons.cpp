/*
 * Draws each picture button as a rounded panel with a caption and saves it twice, in an up and a
 * pressed state, under its name plus U or D. It also draws the up and down arrows. Sizes come from
 * ScreenLayout, so the pictures match the sizes the screens give them. The dialog buttons share
 * one size and differ only in caption and colour.
 */
#include "Buttons.h"

#include "ArtStyle.h"
#include "ArtWriter.h"

#include "ScreenLayout.h"

#include <QPolygonF>

using namespace ArtStyle;

namespace {

enum class Shape { Pill, Cap };
enum class State { Up, Down };

QImage button(int width, int height, Shape shape, State state, const QColor& colour, const QString& caption,
              int fontSize) {
    QImage image = Canvas(width, height);
    QPainter painter(&image);
    Prepare(painter);
    const bool down = state == State::Down;
    // The pressed state moves the panel down one pixel and darkens its fill, so a press looks sunk
    // in. The height is four pixels less than the image, which leaves room below for that shift.
    const QRectF area(1, down ? 2 : 1, width - 2, height - 4);
    // A pill is rounded by half its height, so its ends are half circles; a cap has a fixed
    // 10-pixel corner radius.
    const qreal radius = shape == Shape::Pill ? area.height() / 2 : 10;
    RoundedPanel(painter, area, radius, down ? colour.darker(118) : colour, colour.darker(150));
    CentredText(painter, area, caption, Font(fontSize), Qt::white);
    return image;
}

void saveBoth(ArtWriter& writer, const QString& name, int width, int height, Shape shape, const QColor& colour,
              const QString& caption, int fontSize = 15) {
    // Both states get the same size, shape and caption, so swapping between them changes only the
    // shift and the shade.
    writer.SavePicture(name + QLatin1Char('U'), button(width, height, shape, State::Up, colour, caption, fontSize));
    writer.SavePicture(name + QLatin1Char('D'), button(width, height, shape, State::Down, colour, caption, fontSize));
}

QImage arrow(bool pointsUp, State state) {
    const int size = ScreenLayout::kArrowSize;
    QImage image = Canvas(size, size);
    QPainter painter(&image);
    Prepare(painter);
    // A pressed arrow only darkens; unlike the buttons, its panel does not move.
    const QColor colour = state == State::Down ? kBlue.darker(125) : kBlue;
    RoundedPanel(painter, QRectF(1, 1, size - 2, size - 3), 8, colour, colour.darker(150));
    const qreal middle = size / 2.0;
    // The triangle is inset from the edges by fixed pixel counts, so it keeps the same margin
    // whatever kArrowSize is.
    QPolygonF triangle = pointsUp ? QPolygonF({QPointF(middle, 8), QPointF(size - 8, size - 11), QPointF(8, size - 11)})
                                  : QPolygonF({QPointF(8, 10), QPointF(size - 8, 10), QPointF(middle, size - 9)});
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPolygon(triangle);
    return image;
}

} // namespace

void DrawButtons(ArtWriter& writer) {
    using namespace ScreenLayout;
    saveBoth(writer, QStringLiteral("CANCELPILL"), kCancelPill.width, kCancelPill.height, Shape::Pill, kCoral,
             QStringLiteral("CANCEL"));
    saveBoth(writer, QStringLiteral("CANCELCAP"), kCancelCap.width, kCancelCap.height, Shape::Cap, kCoral,
             QStringLiteral("CANCEL"));
    saveBoth(writer, QStringLiteral("PLUGCONTINUECAP"), kPlugContinueCap.width, kPlugContinueCap.height, Shape::Cap,
             kLeaf, QStringLiteral("CONTINUE"), 18);
    saveBoth(writer, QStringLiteral("PLUGCANCELCAP"), kPlugCancelCap.width, kPlugCancelCap.height, Shape::Cap, kCoral,
             QStringLiteral("QUIT"), 18);

    // The dialogs' buttons: going on is green or blue, stopping is coral.
    const struct {
        const char* caption;
        QColor colour;
    } dialogButtons[] = {
        {"RETRY", kLeaf}, {"LAUNCH", kBlue},   {"UPGRADE", kOrange},
        {"OK", kLeaf},    {"CONTINUE", kLeaf}, {"CANCEL", kCoral},
        {"QUIT", kCoral}, {"EXIT", kCoral},    {"SKIP", QColor(0x8A, 0x94, 0xA6)},
    };
    // The caption also serves as the picture name, so each caption in the table gets exactly one
    // up and one down picture.
    for (const auto& entry : dialogButtons)
        saveBoth(writer, QString::fromLatin1(entry.caption), kDialogButtonWidth, kDialogButtonHeight, Shape::Cap,
                 entry.colour, QString::fromLatin1(entry.caption));
    // The ERR_ pictures repeat captions from the table under their own names, so they get pictures
    // separate from the dialog buttons.
    saveBoth(writer, QStringLiteral("ERR_RETRY"), kDialogButtonWidth, kDialogButtonHeight, Shape::Cap, kLeaf,
             QStringLiteral("RETRY"));
    saveBoth(writer, QStringLiteral("ERR_CANCEL"), kDialogButtonWidth, kDialogButtonHeight, Shape::Cap, kCoral,
             QStringLiteral("CANCEL"));
    saveBoth(writer, QStringLiteral("ERR_HELP"), kDialogButtonWidth, kDialogButtonHeight, Shape::Cap, kBlue,
             QStringLiteral("HELP ?"));

    writer.SavePicture(QStringLiteral("ARROW_UPU"), arrow(true, State::Up));
    writer.SavePicture(QStringLiteral("ARROW_UPD"), arrow(true, State::Down));
    writer.SavePicture(QStringLiteral("ARROW_DOWNU"), arrow(false, State::Up));
    writer.SavePicture(QStringLiteral("ARROW_DOWND"), arrow(false, State::Down));
}
