/*
 * Reads and writes the program's preferences and per-printer alignment corrections through one
 * QSettings store opened under fixed organisation and application names. Getters check what they
 * read and fall back to defaults, so a missing or hand-edited value never reaches callers. A
 * correction lives in the printer's group, built by PrinterGroup, and is clamped both on the way
 * in and on the way out. SaveAlignment syncs at once, so a write failure shows in its result.
 */
#include "StampoloSettings.h"

namespace {
const QString kTileSizeKey = QStringLiteral("Preferences/TileSize");
const QString kBottomUpKey = QStringLiteral("Preferences/BottomUpDIB");
const QString kAllowFileCreationKey = QStringLiteral("Allow File Creation");
const QString kOffsetXKey = QStringLiteral("OffsetX");
const QString kOffsetYKey = QStringLiteral("OffsetY");

// A missing or non-integer value gives no correction; otherwise kStoredOffset is taken off and the
// result is clamped, which pulls a hand-edited value back into range.
int StoredCorrection(const QSettings& settings, const QString& key) {
    bool ok = false;
    const int stored = settings.value(key).toInt(&ok);
    return ok ? PrintAlignment::Clamp(stored - PrintAlignment::kStoredOffset) : 0;
}
} // namespace

StampoloSettings::StampoloSettings() : settings_(QStringLiteral("Tollwick"), QStringLiteral("Stampolo")) {}

int StampoloSettings::TileSize() const {
    bool ok = false;
    // A non-integer value such as text, or one outside kMinTileSize..kMaxTileSize such as 10,
    // gives the default.
    const int tileSize = settings_.value(kTileSizeKey, kDefaultTileSize).toInt(&ok);
    return ok && tileSize >= kMinTileSize && tileSize <= kMaxTileSize ? tileSize : kDefaultTileSize;
}

void StampoloSettings::SetTileSize(int tileSize) {
    settings_.setValue(kTileSizeKey, tileSize);
}

bool StampoloSettings::BottomUpDib() const {
    return settings_.value(kBottomUpKey, 0).toInt() != 0;
}

void StampoloSettings::SetBottomUpDib(bool bottomUp) {
    settings_.setValue(kBottomUpKey, bottomUp ? 1 : 0);
}

bool StampoloSettings::AllowFileCreation() const {
    return settings_.value(kAllowFileCreationKey, 0).toInt() != 0;
}

QString StampoloSettings::PrinterGroup(const QString& deviceName) {
    QString group = deviceName;
    // Backslashes become slashes first. '%' is escaped before '/', so the "%2F" made next is not
    // escaped again and a literal '%' stays distinct: \\srv\lp becomes %2F%2Fsrv%2Flp.
    group.replace(QLatin1Char('\\'), QLatin1Char('/'));
    group.replace(QLatin1Char('%'), QLatin1String("%25"));
    group.replace(QLatin1Char('/'), QLatin1String("%2F"));
    return group;
}

PrintAlignment StampoloSettings::Alignment(const QString& deviceName) const {
    const QString group = PrinterGroup(deviceName) + QLatin1Char('/');
    return PrintAlignment{StoredCorrection(settings_, group + kOffsetXKey),
                          StoredCorrection(settings_, group + kOffsetYKey)};
}

bool StampoloSettings::SaveAlignment(const QString& deviceName, const PrintAlignment& alignment) {
    const QString group = PrinterGroup(deviceName) + QLatin1Char('/');
    settings_.setValue(group + kOffsetXKey, PrintAlignment::Clamp(alignment.x) + PrintAlignment::kStoredOffset);
    settings_.setValue(group + kOffsetYKey, PrintAlignment::Clamp(alignment.y) + PrintAlignment::kStoredOffset);
    return Sync();
}

bool StampoloSettings::Sync() {
    // status() after sync() tells whether the store could be written; SaveAlignment passes this
    // on.
    settings_.sync();
    return settings_.status() == QSettings::NoError;
}
