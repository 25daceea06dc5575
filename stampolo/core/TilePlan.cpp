/*
 * Fixes the tile grid once: the constructor derives column and row counts and a fractional source
 * tile size, and Destination and Source map a tile index to device and picture rectangles.
 * Example: a 1000-wide target, tileSize 300 and a 2000-wide picture give 4 columns, the last
 * destination 100 wide, and source edges at 0, 600, 1200, 1800 and 2000.
 */
#include "TilePlan.h"

#include <algorithm>
#include <cmath>

TilePlan::TilePlan(QSize target, QSize picture, int tileSize)
    : target_(target),
      picture_(picture),
      tileSize_(std::max(tileSize, 1)),
      columns_(Span(target.width(), tileSize_)),
      rows_(Span(target.height(), tileSize_)),
      sourceTileWidth_(target.width() > 0 ? picture.width() / (static_cast<double>(target.width()) / tileSize_) : 0),
      sourceTileHeight_(target.height() > 0 ? picture.height() / (static_cast<double>(target.height()) / tileSize_)
                                            : 0) {}

int TilePlan::Span(int targetLength, int tileSize) {
    return targetLength > 0 ? (targetLength + tileSize - 1) / tileSize : 0;
}

QRect TilePlan::Destination(int column, int row) const {
    const int left = column * tileSize_;
    const int top = row * tileSize_;
    return QRect(left, top, std::min(tileSize_, target_.width() - left), std::min(tileSize_, target_.height() - top));
}

void TilePlan::SourceEdges(int index, int count, double tileLength, int pictureLength, int& start, int& end) {
    auto edge = [&](int i) {
        // The edge past the last tile is the picture's end, so rounding leaves no strip uncovered.
        return i >= count ? pictureLength : std::min(static_cast<int>(std::lround(i * tileLength)), pictureLength);
    };
    // Clamping keeps at least one pixel per tile: a 2-pixel picture over 4 columns gives [0,1),
    // [1,2), [1,2), [1,2).
    start = std::min(edge(index), pictureLength - 1);
    end = std::max(edge(index + 1), start + 1);
}

QRect TilePlan::Source(int column, int row) const {
    int left = 0, right = 0, top = 0, bottom = 0;
    SourceEdges(column, columns_, sourceTileWidth_, picture_.width(), left, right);
    SourceEdges(row, rows_, sourceTileHeight_, picture_.height(), top, bottom);
    // A QRect built from two corners includes both, hence right - 1 and bottom - 1.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}
