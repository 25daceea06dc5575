/*
 * Checks where PageLayout puts the printed picture on letter landscape paper and how TilePlan
 * splits target and picture into matching tiles. The page size comes from the printer geometry,
 * the print size from CStampoloDoc::PrintSize() and an alignment in sixteenths of an inch. The
 * layout's target size, offset and clipped flag are compared with numbers worked out for 600 dpi.
 * TilePlan is then given a target size, a picture size and a tile size in device pixels.
 * Destination and source rectangles are checked for their remainders and for edges that meet with
 * no gap.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CStampoloDoc.h"
#include "PageLayout.h"
#include "TilePlan.h"

namespace {

// Letter landscape, 11 x 8.5 inches.
PrinterGeometry LetterLandscape(int dpi, QMargins margins) {
    // At 600 dpi the paper is 6600 × 5100 pixels; the printable rectangle is that paper minus the
    // margins.
    const QSize paper(11 * dpi, dpi * 17 / 2);
    return PrinterGeometry{paper, QRect(QPoint(0, 0), paper).marginsRemoved(margins), dpi, dpi};
}

TEST(PageLayoutTest, PictureOf1200x900At600DpiIsPrintedIn19x15Tiles) {
    const PageLayout layout =
        PageLayout::Compute(LetterLandscape(600, QMargins(100, 100, 100, 100)), CStampoloDoc::PrintSize(), {});
    // 5700 × 4500 at 600 dpi is 9.5 × 7.5 inches. Tiles of 300 give 5700 / 300 = 19 columns and
    // 4500 / 300 = 15 rows, with source tiles 1200 / 19 ≈ 63.16 wide and 900 / 15 = 60 high.
    EXPECT_EQ(layout.target.size(), QSize(5700, 4500));
    EXPECT_FALSE(layout.clipped);
    const TilePlan plan(layout.target.size(), QSize(1200, 900), 300);
    EXPECT_EQ(plan.Columns(), 19);
    EXPECT_EQ(plan.Rows(), 15);
    EXPECT_DOUBLE_EQ(plan.SourceTileWidth(), 1200.0 / 19);
    EXPECT_DOUBLE_EQ(plan.SourceTileHeight(), 60.0);
    EXPECT_EQ(plan.Destination(18, 14), QRect(5400, 4200, 300, 300));
    // Column 18 starts at 18 × 63.16 ≈ 1136.8, taken as 1137, and is left with 1200 − 1137 = 63;
    // row 14 starts at 14 × 60 = 840.
    EXPECT_EQ(plan.Source(18, 14), QRect(1137, 840, 63, 60));
}

// The target is centred on the physical page however the printable area's
// margins lie, then moved by the alignment: X right, Y up, in 1/16 inch.
TEST(PageLayoutTest, TargetIsCentredOnThePageAndMovedByTheAlignment) {
    struct Case {
        const char* name;
        QMargins margins;
        PrintAlignment alignment;
        QPoint pageTopLeft; // the target's corner on the physical page
    };
    // Centring gives (6600 − 5700) / 2 = 450 and (5100 − 4500) / 2 = 300. One sixteenth of an inch
    // is 37.5 pixels, so X 4 moves right by 150 and Y 2 moves up by 75; −10 moves by 375 left and
    // down.
    const std::vector<Case> cases = {
        {"equal margins", QMargins(100, 100, 100, 100), {}, QPoint(450, 300)},
        {"no margins", QMargins(), {}, QPoint(450, 300)},
        {"unequal margins", QMargins(50, 30, 250, 170), {}, QPoint(450, 300)},
        {"alignment +4, +2", QMargins(100, 100, 100, 100), {4, 2}, QPoint(450 + 150, 300 - 75)},
        {"alignment -10, -10", QMargins(), {-10, -10}, QPoint(450 - 375, 300 + 375)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PrinterGeometry printer = LetterLandscape(600, c.margins);
        const PageLayout layout = PageLayout::Compute(printer, CStampoloDoc::PrintSize(), c.alignment);
        EXPECT_EQ(layout.target.topLeft() + printer.printableRect.topLeft(), c.pageTopLeft);
        EXPECT_EQ(layout.target.size(), QSize(5700, 4500));
    }
}

TEST(PageLayoutTest, TargetLargerThanPrintableAreaIsClipped) {
    // Left and right margins of 600 leave 5400 < 5700 printable pixels across; top and bottom
    // margins of 400 leave 4300 < 4500. Margins of 450 and 300 fit exactly, which is not clipped.
    EXPECT_TRUE(
        PageLayout::Compute(LetterLandscape(600, QMargins(600, 0, 600, 0)), CStampoloDoc::PrintSize(), {}).clipped);
    EXPECT_TRUE(
        PageLayout::Compute(LetterLandscape(600, QMargins(0, 400, 0, 400)), CStampoloDoc::PrintSize(), {}).clipped);
    EXPECT_FALSE(
        PageLayout::Compute(LetterLandscape(600, QMargins(450, 300, 450, 300)), CStampoloDoc::PrintSize(), {}).clipped);
}

// The last column and row take what remains, of the target and of the
// picture, and the source tiles cover the picture without gap or overlap.
TEST(TilePlanTest, LastTilesTakeTheRemainders) {
    struct Case {
        const char* name;
        QSize target;
        QSize picture;
        int tileSize;
        int columns, rows;
        QSize lastDestination;
    };
    // 2850 / 600 = 4.75 gives 5 columns, the last 2850 − 2400 = 450 wide; 2250 / 600 gives 4 rows,
    // the last 450 high. A tile larger than the target gives one tile covering it all; a 3 × 2
    // picture still gets 19 × 15 tiles, each at least one pixel of source.
    const std::vector<Case> cases = {
        {"300 dpi, tiles of 600", QSize(2850, 2250), QSize(1200, 900), 600, 5, 4, QSize(450, 450)},
        {"exact fit", QSize(1200, 600), QSize(400, 200), 300, 4, 2, QSize(300, 300)},
        {"one tile larger than the target", QSize(5700, 4500), QSize(4000, 3000), 6000, 1, 1, QSize(5700, 4500)},
        {"picture smaller than the tile count", QSize(5700, 4500), QSize(3, 2), 300, 19, 15, QSize(300, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TilePlan plan(c.target, c.picture, c.tileSize);
        ASSERT_EQ(plan.Columns(), c.columns);
        ASSERT_EQ(plan.Rows(), c.rows);
        EXPECT_EQ(plan.Destination(c.columns - 1, c.rows - 1).size(), c.lastDestination);
        EXPECT_EQ(plan.Destination(c.columns - 1, c.rows - 1).bottomRight(),
                  QPoint(c.target.width() - 1, c.target.height() - 1));
        int expectedLeft = 0;
        for (int column = 0; column < plan.Columns(); ++column) {
            const QRect source = plan.Source(column, 0);
            EXPECT_GE(source.width(), 1);
            // Neighbours meet, or repeat a pixel when the picture has fewer pixels than tiles.
            EXPECT_LE(source.left(), expectedLeft);
            EXPECT_GE(source.left(), expectedLeft - 1);
            expectedLeft = source.right() + 1;
        }
        EXPECT_EQ(expectedLeft, c.picture.width());
        EXPECT_EQ(plan.Source(c.columns - 1, c.rows - 1).bottomRight(),
                  QPoint(c.picture.width() - 1, c.picture.height() - 1));
    }
}

TEST(TilePlanTest, RemainingSourceOfTheLastColumn) {
    // Each source column is 1200 / 4.75 ≈ 252.63 wide; column 4 starts at 1010.5, taken as 1011,
    // leaving 189. Each row is 900 / 3.75 = 240 high, so row 3 starts at 720 and keeps 180.
    const TilePlan plan(QSize(2850, 2250), QSize(1200, 900), 600);
    EXPECT_DOUBLE_EQ(plan.SourceTileWidth(), 1200 / 4.75);
    EXPECT_EQ(plan.Source(4, 3), QRect(1011, 720, 189, 180));
}

} // namespace
