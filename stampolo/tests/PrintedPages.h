#pragma once

#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

#include "PictureFixtures.h"

// What the program printed, read back as a person would see it: the pages of
// a PDF rasterised with pdftoppm and the pictures on them measured. Shared by
// the runs that print into a PDF file and those that print through a print
// system.

// 1/16 inch, the step of the alignment, is 4 raster pixels.
constexpr int kRasterDpi = 64;

struct Raster {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    Rgb At(int x, int y) const;
};

// The pages of the PDF, rasterised into files named PREFIX-N.ppm beside
// PREFIX; empty when pdftoppm fails.
std::vector<Raster> RasterisePdf(const QString& pdf, const QString& prefix);

// The sheet as a person turns it a quarter clockwise to read a landscape page
// that a printer put on portrait paper (its top along the sheet's left edge).
Raster TurnedClockwise(const Raster& raster);

// The smallest rectangle holding every pixel that is not (near) white; empty
// for a blank page.
QRect InkBounds(const Raster& raster);

// Two pictures, a JPEG and a palette PNG, each of four flat quadrants (so
// that a turned or mirrored picture shows at once), the document that holds
// them, and their colours: top left, top right, bottom left, bottom right.
std::vector<std::vector<std::uint8_t>> QuadrantPictures();
std::vector<std::uint8_t> TwoPictureDocument();
std::array<Rgb, 4> FirstPictureQuadrants();
std::array<Rgb, 4> SecondPictureQuadrants();

// Checks that the page is letter paper in landscape and that the picture on
// it covers 9.5 x 7.5 inches in the middle of the sheet, moved by `shift`
// raster pixels (x to the right, y down), the right way up.
void ExpectPictureInPlace(const Raster& page, QPoint shift, const std::array<Rgb, 4>& quadrants);

struct RunResult {
    int exitCode = -1; // -1: it crashed or did not end in time
    QString standardError;
};

// Runs the program as built with the environment given; its standard output
// goes to `standardOutput` when that names a file.
RunResult RunStampolo(const QStringList& arguments, const QProcessEnvironment& environment,
                      const QString& standardOutput = {});
