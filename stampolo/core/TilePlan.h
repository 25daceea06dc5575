#pragma once

#include <QRect>
#include <QSize>

// How a picture is cut into tiles to be printed into a target of device
// pixels. Destination tiles are tileSize x tileSize, the last column and row
// taking what remains of the target. A source tile is picture width /
// (target width / tileSize) pixels across (and likewise down); source tiles
// are whole pixels whose edges are the rounded multiples of that size, so
// neighbouring tiles meet without gap or overlap and the last column and row
// take what remains of the picture. Every source tile holds at least one
// pixel, so a picture smaller than the number of tiles still covers the page.
class TilePlan {
public:
    TilePlan(QSize target, QSize picture, int tileSize);

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    double SourceTileWidth() const { return sourceTileWidth_; }
    double SourceTileHeight() const { return sourceTileHeight_; }

    // Relative to the target's top-left corner.
    QRect Destination(int column, int row) const;
    // In picture pixels.
    QRect Source(int column, int row) const;

private:
    static int Span(int targetLength, int tileSize);
    static void SourceEdges(int index, int count, double tileLength, int pictureLength, int& start, int& end);

    QSize target_;
    QSize picture_;
    int tileSize_;
    int columns_;
    int rows_;
    double sourceTileWidth_;
    double sourceTileHeight_;
};
