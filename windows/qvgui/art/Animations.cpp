/*
 * Draws the frames of three animations as images and hands each one to the ArtWriter. The internet
 * and station animations share one look per state frame, a colour and a number of signal arcs. The
 * direction animation chooses a picture by frame number: a station under a moving magnifier, dots
 * flowing one way or the other between computer and cartridge, or a still with a star.
 */
#include "Animations.h"

#include "ArtStyle.h"
#include "ArtWriter.h"
#include "Illustrations.h"

#include "ScreenLayout.h"
#include "ScreenPictures.h"

#include <cmath>

using namespace ArtStyle;

namespace {

// The picture of each frame of the state animations: 0 not connected,
// 1 connected, 2 busy (state 3), 3 ready (state 2).
struct StateLook {
    // Colour of the arcs (and of the station), and how many signal arcs are drawn.
    QColor colour;
    int arcs;
};
// Indexed directly by frame number, so kStateFrames must not exceed these four entries.
const StateLook kStateLooks[] = {
    {QColor(0xB0, 0xB6, 0xC0), 0},
    {kSun, 1},
    {kOrange, 3},
    {kLeaf, 2},
};

QImage internetFrame(int frame) {
    const auto& box = ScreenLayout::kInternetAnimation;
    QImage image = Canvas(box.width, box.height);
    QPainter painter(&image);
    Prepare(painter);
    const StateLook& look = kStateLooks[frame];
    // Frame 0 greys the globe as well as the arcs.
    const bool offline = frame == 0;
    Illustrations::Globe(painter, QPointF(box.width / 2.0 - 6, box.height / 2.0 + 6), 28,
                         offline ? QColor(0xC8, 0xCC, 0xD2) : kLeaf, offline ? QColor(0x8F, 0x99, 0xA8) : kBlue);
    Illustrations::SignalArcs(painter, QPointF(box.width / 2.0 + 14, box.height / 2.0 - 14), look.arcs, look.colour);
    return image;
}

QImage stationFrame(int frame) {
    const auto& box = ScreenLayout::kStationAnimation;
    QImage image = Canvas(box.width, box.height);
    QPainter painter(&image);
    Prepare(painter);
    Illustrations::Station(painter, QPointF(8, 18), 1.0, kStateLooks[frame].colour);
    Illustrations::SignalArcs(painter, QPointF(box.width - 16, 16), kStateLooks[frame].arcs, kStateLooks[frame].colour);
    return image;
}

// The computer on the left and the cartridge on the right.
void drawEnds(QPainter& painter) {
    Illustrations::Computer(painter, QPointF(4, 28), 0.95, kSky);
    Illustrations::Cartridge(painter, QPointF(82, 30), 0.8, kCoral);
}

// Dots travelling along the path between the computer and the cartridge;
// step 0 to 3 moves them one place on.
void drawFlow(QPainter& painter, int step, bool towardsCartridge, const QColor& colour) {
    const qreal left = 52, right = 80, y = 50;
    for (int i = 0; i < 3; ++i) {
        // Step 0 puts the dots at 0, 1/3 and 2/3 of the path; step 2 moves them to 1/6, 1/2 and
        // 5/6, so 1/2 lands at x = 52 + 28 × 0.5 = 66.
        qreal position = std::fmod((i + step / 4.0) / 3.0, 1.0);
        // Mirroring the positions makes the same steps run from the cartridge towards the
        // computer.
        if (!towardsCartridge)
            position = 1.0 - position;
        const QPointF point(left + (right - left) * position, y);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(point, 4, 4);
    }
    painter.setPen(QPen(colour.darker(130), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The arrowhead points at the end the dots move towards, its arms 6 pixels back from the tip.
    const qreal tip = towardsCartridge ? right + 2 : left - 2;
    const qreal back = towardsCartridge ? tip - 6 : tip + 6;
    painter.drawPolyline(QPolygonF({QPointF(back, y - 6), QPointF(tip, y), QPointF(back, y + 6)}));
}

QImage directionFrame(int frame) {
    const auto& box = ScreenLayout::kDirectionAnimation;
    QImage image = Canvas(box.width, box.height);
    QPainter painter(&image);
    Prepare(painter);
    // Frame 4 holds the glass at a fixed angle; frames 5 to 8 move it a quarter turn each round an
    // ellipse 18 wide and 10 high.
    if (frame == 4 || (frame >= 5 && frame <= 8)) {
        // Testing: the magnifying glass looks the station over.
        Illustrations::Station(painter, QPointF(16, 34), 0.95, kLeaf);
        const qreal angle = frame == 4 ? 0.8 : (frame - 5) * M_PI / 2;
        Illustrations::Magnifier(painter, QPointF(60 + std::cos(angle) * 18, 34 + std::sin(angle) * 10), 15);
        return image;
    }
    drawEnds(painter);
    // Frames 10 to 13 flow away from the cartridge and 14 to 17 towards it; every other frame, 9
    // included, shows the star.
    if (frame >= 10 && frame <= 13)
        drawFlow(painter, frame - 10, false, kSun);
    else if (frame >= 14 && frame <= 17)
        drawFlow(painter, frame - 14, true, kLeaf);
    else
        Star(painter, QPointF(66, 20), 7, kSun); // idle: the cartridge is ready
    return image;
}

} // namespace

void DrawAnimations(ArtWriter& writer) {
    // The two state animations have the same number of frames, so they are drawn in one loop.
    for (int frame = 0; frame < ScreenPictures::kStateFrames; ++frame) {
        writer.SaveFrame(ScreenPictures::kInternetAnimation, frame, internetFrame(frame));
        writer.SaveFrame(ScreenPictures::kStationAnimation, frame, stationFrame(frame));
    }
    for (int frame = 0; frame < ScreenPictures::kDirectionFrames; ++frame)
        writer.SaveFrame(ScreenPictures::kDirectionAnimation, frame, directionFrame(frame));
}
