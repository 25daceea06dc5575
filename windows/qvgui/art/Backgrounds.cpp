/*
 * Draws the screen backgrounds, the progress bar's pieces and the program icon, and hands each
 * transparent picture to the writer under a numeric name. The backgrounds and the bar pieces share
 * the form size and the bar track geometry from ProgressGeometry, so the track painted on the
 * progress screen and the end pieces clipped to that same track line up. The bar is split into a
 * one-pixel middle strip and a fixed left cap. The right end has one picture for each bar width
 * from the rounded-end threshold up to the maximum, plus one picture for narrower bars.
 */
#include "Backgrounds.h"

#include "ArtStyle.h"
#include "ArtWriter.h"
#include "Illustrations.h"

#include "ProgressGeometry.h"

#include <QLinearGradient>
#include <QPainterPath>

using namespace ArtStyle;

namespace {

constexpr int kWidth = ProgressGeometry::kFormWidth;
constexpr int kHeight = ProgressGeometry::kFormHeight;

// The bar's track: the pieces are drawn inside it.
QRectF trackRect() {
    using namespace ProgressGeometry;
    // The track spans both end pieces plus the longest middle, so it holds the full bar.
    return QRectF(kBarLeft, kBarTop, kBarLeftEndWidth * 2 + kBarMaximumWidth, kBarHeight);
}

QPainterPath trackPath() {
    QPainterPath path;
    const QRectF track = trackRect();
    // A corner radius of half the height makes both ends of the track full half circles.
    path.addRoundedRect(track, track.height() / 2, track.height() / 2);
    return path;
}

// The positions are fixed, so each screen that calls this gets the same pattern and only the
// colours differ.
void scatterDecorations(QPainter& painter, const QColor& star, const QColor& bubble) {
    const QPointF stars[] = {{22, 150}, {470, 140}, {30, 300}, {478, 305}, {160, 190}, {350, 196}};
    for (const QPointF& point : stars)
        Star(painter, point, 6, star);
    const QPointF bubbles[] = {{60, 200}, {440, 215}, {95, 160}, {405, 170}};
    for (const QPointF& point : bubbles)
        Bubble(painter, point, 9, bubble);
}

QImage progressScreen() {
    QImage image = Canvas(kWidth, kHeight);
    QPainter painter(&image);
    Prepare(painter);
    FillGradient(painter, image.rect(), kBlue, kNavy);
    scatterDecorations(painter, QColor(255, 230, 120, 170), QColor(255, 255, 255, 90));
    // The shelf where the animations sit.
    RoundedPanel(painter, QRectF(18, 14, 464, 108), 22, QColor(255, 255, 255, 235));
    // Dotted paths between the animations.
    painter.setPen(QPen(kSky, 3, Qt::DotLine, Qt::RoundCap));
    painter.drawLine(QPointF(140, 70), QPointF(186, 70));
    painter.drawLine(QPointF(314, 70), QPointF(360, 70));
    // The badge behind the percentage.
    painter.setPen(QPen(kOrange, 4));
    painter.setBrush(kCream);
    painter.drawEllipse(QPointF(259, 161), 50, 34);
    // The bar's track.
    painter.setPen(QPen(QColor(255, 255, 255, 200), 2));
    painter.setBrush(QColor(10, 30, 60));
    // This is the same path that the right end pieces clip to, so the drawn track and the pieces
    // share one outline.
    painter.drawPath(trackPath());
    return image;
}

QImage testingScreen() {
    QImage image = Canvas(kWidth, kHeight);
    QPainter painter(&image);
    Prepare(painter);
    FillGradient(painter, image.rect(), QColor(0xEE, 0xFC, 0xF1), kMint);
    scatterDecorations(painter, QColor(0x7F, 0xD6, 0x8C, 200), QColor(0x3D, 0xBE, 0x5B, 110));
    RoundedPanel(painter, QRectF(18, 14, 464, 108), 22, QColor(255, 255, 255, 240));
    // The card that holds the testing words, the text and the time.
    RoundedPanel(painter, QRectF(110, 126, 280, 118), 20, QColor(255, 255, 255, 245), kLeaf);
    // A white tick on a green disc at the left of the card.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kLeaf);
    painter.drawEllipse(QPointF(164, 160), 18, 18);
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(155, 160), QPointF(162, 168), QPointF(174, 152)}));
    return image;
}

// One start screen: the picture number it is saved under, its heading and text, and which of the
// station, cartridge and globe it shows.
struct PlugInScreen {
    int picture;
    const char* heading;
    const char* text;
    bool station;
    bool cartridge;
    bool internet;
};

QImage plugInScreen(const PlugInScreen& screen) {
    QImage image = Canvas(kWidth, kHeight);
    QPainter painter(&image);
    Prepare(painter);
    FillGradient(painter, image.rect(), kSky, QColor(0xD9, 0xF1, 0xFF));
    // Sun and hills.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kSun);
    painter.drawEllipse(QPointF(468, 34), 26, 26);
    painter.setBrush(QColor(0x8E, 0xDB, 0x7B));
    painter.drawEllipse(QRectF(-80, 230, 360, 200));
    painter.setBrush(QColor(0x5C, 0xC8, 0x6A));
    painter.drawEllipse(QRectF(220, 238, 380, 200));
    Star(painter, QPointF(40, 36), 9, Qt::white);
    Star(painter, QPointF(390, 90), 6, Qt::white);

    RoundedPanel(painter, QRectF(50, 20, 400, 226), 26, QColor(255, 255, 255, 240), kBlue);
    // The heading goes at the top of the panel and the wrapped text at its bottom, with the items
    // drawn between them.
    CentredText(painter, QRectF(60, 30, 380, 40), QString::fromUtf8(screen.heading), Font(26), kOrange);
    WrappedText(painter, QRectF(80, 150, 340, 88), QString::fromUtf8(screen.text), Font(15), kInk);

    // What to get ready, side by side.
    int items = int(screen.station) + int(screen.cartridge) + int(screen.internet);
    // Each shown item takes a 100-pixel slot, so the row is centred near x = 250. With all three
    // items x starts at 100, then moves to 200 and 300; with only one it starts at 200. The
    // offsets added to x below place each smaller drawing within its slot.
    qreal x = 250 - items * 50;
    if (screen.station) {
        Illustrations::Station(painter, QPointF(x, 78), 1.0, kLeaf);
        x += 100;
    }
    if (screen.cartridge) {
        Illustrations::Cartridge(painter, QPointF(x + 18, 84), 1.1, kCoral);
        x += 100;
    }
    if (screen.internet)
        Illustrations::Globe(painter, QPointF(x + 40, 110), 28, kLeaf, kBlue);
    return image;
}

} // namespace

// The six start screens come in pairs with the same wording, and each pair differs only in whether
// the internet globe is shown.
void DrawBackgrounds(ArtWriter& writer) {
    writer.SavePicture(QStringLiteral("209"), progressScreen());
    writer.SavePicture(QStringLiteral("205"), testingScreen());
    const PlugInScreen screens[] = {
        {206, "Let's get ready!",
         "Plug your Quorva station into the computer, put a cartridge in, and make sure you're online.", true, true,
         true},
        {208, "Plug in your station", "Connect your Quorva station to a USB port on this computer.", true, false, true},
        {252, "Ready to play?", "Everything is set. Press Continue to start!", false, true, true},
        {262, "Let's get ready!", "Plug your Quorva station into the computer and put a cartridge in.", true, true,
         false},
        {265, "Plug in your station", "Connect your Quorva station to a USB port on this computer.", true, false,
         false},
        {264, "Ready to play?", "Everything is set. Press Continue to start!", false, true, false},
    };
    for (const PlugInScreen& screen : screens)
        writer.SavePicture(QString::number(screen.picture), plugInScreen(screen));
}

namespace {

QLinearGradient barFill() {
    // The gradient runs from 0 to the bar height, which fits the pieces drawn at their own origin;
    // rightEnd moves it to the track's top because it draws in form coordinates.
    QLinearGradient fill(0, 0, 0, ProgressGeometry::kBarHeight);
    fill.setColorAt(0, QColor(0xB8, 0xF5, 0x9A));
    fill.setColorAt(0.45, QColor(0x5E, 0xD1, 0x5A));
    fill.setColorAt(1, QColor(0x23, 0x8B, 0x3A));
    return fill;
}

// A right end piece at bar width w: the round cap, filling more of the
// track's own rounded end the closer the bar comes to it, and never drawn
// outside the track.
QImage rightEnd(int width, qreal fillToEnd) {
    using namespace ProgressGeometry;
    // Where this piece starts in form coordinates: the middle begins at kBarMiddleLeft and is
    // width pixels long.
    const int pieceLeft = kBarMiddleLeft + width;
    QImage image = Canvas(kBarLeftEndWidth, kBarHeight);
    QPainter painter(&image);
    Prepare(painter);
    // Translating by the piece's own origin lets the drawing use form coordinates while the image
    // keeps only the piece's kBarLeftEndWidth by kBarHeight window.
    painter.translate(-pieceLeft, -kBarTop);
    // Clipping to the track cuts the cap and the stretch where the track's own rounded end curves
    // in, so near the maximum width the piece follows that curve.
    painter.setClipPath(trackPath());
    // The cap and the filled stretch are joined, not laid over each other: a
    // path of both would leave their overlap empty under its odd-even rule.
    QPainterPath cap;
    const qreal radius = kBarHeight / 2.0;
    cap.addEllipse(QPointF(pieceLeft, kBarTop + radius), radius, radius);
    QPainterPath stretch;
    // The stretch grows with fillToEnd from nothing to the whole piece width; at 0.5 it fills half
    // the piece width to the right of the cap's centre.
    stretch.addRect(QRectF(pieceLeft, kBarTop, kBarLeftEndWidth * fillToEnd, kBarHeight));
    painter.setPen(Qt::NoPen);
    QLinearGradient fill = barFill();
    fill.setStart(0, kBarTop);
    fill.setFinalStop(0, kBarTop + kBarHeight);
    painter.setBrush(fill);
    painter.drawPath(cap.united(stretch));
    return image;
}

} // namespace

void DrawBarPieces(ArtWriter& writer) {
    using namespace ProgressGeometry;
    // A one-pixel-wide strip, so the middle keeps the same look when it is stretched to any width.
    QImage middle = Canvas(1, kBarHeight);
    {
        QPainter painter(&middle);
        painter.fillRect(middle.rect(), barFill());
    }
    writer.SavePicture(QString::number(kBarMiddlePicture), middle);

    QImage left = Canvas(kBarLeftEndWidth, kBarHeight);
    {
        QPainter painter(&left);
        Prepare(painter);
        painter.setPen(Qt::NoPen);
        painter.setBrush(barFill());
        const qreal radius = kBarHeight / 2.0;
        // The circle's centre lies on the image's right edge, so only its left half shows, as a
        // round cap facing left.
        painter.drawEllipse(QPointF(kBarLeftEndWidth, radius), radius, radius);
    }
    writer.SavePicture(QString::number(kBarLeftEndPicture), left);

    // One piece serves every width below the threshold: it is drawn one pixel short of the
    // threshold, with no stretch.
    writer.SavePicture(QString::number(kBarRightEndPicture), rightEnd(kBarRoundedEndFrom - 1, 0));
    for (int width = kBarRoundedEndFrom; width <= kBarMaximumWidth; ++width) {
        // fillToEnd rises from 0 at kBarRoundedEndFrom to 1 at kBarMaximumWidth, and is 0.5
        // halfway between them.
        const qreal fillToEnd = qreal(width - kBarRoundedEndFrom) / (kBarMaximumWidth - kBarRoundedEndFrom);
        writer.SavePicture(QString::number(RightEndPicture(width)), rightEnd(width, fillToEnd));
    }
}

// Drawn in 64 units so that DrawIcon and the scaled desktop icons share one drawing.
void PaintProgramIcon(QPainter& painter) {
    RoundedPanel(painter, QRectF(2, 2, 60, 58), 16, kSun, kOrange);
    Illustrations::Cartridge(painter, QPointF(14, 8), 0.9, kCoral);
}

void DrawIcon(ArtWriter& writer) {
    QImage icon = Canvas(64, 64);
    QPainter painter(&icon);
    Prepare(painter);
    PaintProgramIcon(painter);
    writer.SavePicture(QStringLiteral("128"), icon);
}
