#pragma once

#include <QSettings>
#include <QString>

#include "DibSection.h"
#include "PrintAlignment.h"

// The program's settings in QSettings ("Tollwick", "Stampolo"), under the key
// names the program has always used:
//   Preferences/TileSize      tile size in device pixels (300, or 600)
//   Preferences/BottomUpDIB   non-zero: PNG bitmaps are stored bottom-up
//   Allow File Creation       non-zero: the document assembly command shows
//   <printer>/OffsetX, OffsetY  the printer's alignment correction plus 10
// A printer's group is its device name with backslashes made slashes; the
// slashes are escaped so that they do not open sub-groups.
class StampoloSettings {
public:
    static constexpr int kDefaultTileSize = 300;
    static constexpr int kLargeTileSize = 600;
    // Tile sizes outside this range (a hand-edited setting) fall back to the
    // default: a tile of a few pixels would mean millions of tiles a page.
    static constexpr int kMinTileSize = 32;
    static constexpr int kMaxTileSize = 65536;

    StampoloSettings();

    int TileSize() const;
    void SetTileSize(int tileSize);
    bool BottomUpDib() const;
    void SetBottomUpDib(bool bottomUp);
    RowOrder PngRowOrder() const { return BottomUpDib() ? RowOrder::BottomUp : RowOrder::TopDown; }
    bool AllowFileCreation() const;

    // The stored correction of a printer; no correction when none is stored.
    PrintAlignment Alignment(const QString& deviceName) const;
    // Stores and writes the correction out; false when it could not be
    // written (message 135).
    bool SaveAlignment(const QString& deviceName, const PrintAlignment& alignment);

    // Writes pending changes out; false when the settings file cannot be written.
    bool Sync();

    static QString PrinterGroup(const QString& deviceName);

private:
    QSettings settings_;
};
