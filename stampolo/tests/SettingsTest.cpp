/*
 * Tests for the stored print alignment and the preferences. The fixture empties the stored
 * settings before and after each test, so every test starts from the defaults. Each test then
 * writes through StampoloSettings and reads the raw QSettings store, or the other way round, to
 * pin down the keys, the stored encoding, the holding of values to their range, the defaults and
 * the report of a failed write. A plain test checks PrintAlignment's conversion between
 * corrections, letters and numbers.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include <vector>

#include "StampoloSettings.h"
#include "StampoloTestEnvironment.h"

namespace {

class SettingsTest : public testing::Test {
protected:
    void SetUp() override { StampoloTestEnvironment::ClearSettings(); }
    void TearDown() override { StampoloTestEnvironment::ClearSettings(); }
    // Opens the same store, under the same two names, that ClearSettings empties, so the tests can
    // see the keys as they are actually written.
    static QSettings Raw() { return QSettings(QStringLiteral("Tollwick"), QStringLiteral("Stampolo")); }
};

TEST(PrintAlignmentTest, LettersAndNumbers) {
    struct Case {
        int correction;
        char letter;
        int number;
    };
    // Each case maps a correction to 'A' plus (correction + 10) and to correction + 10; for
    // example, 3 gives 'N' and 13. Both axes get the same value, so one table checks X and Y in
    // both directions.
    for (const Case& c : std::vector<Case>{{-10, 'A', 0}, {-1, 'J', 9}, {0, 'K', 10}, {3, 'N', 13}, {10, 'U', 20}}) {
        SCOPED_TRACE(c.correction);
        const PrintAlignment alignment{c.correction, c.correction};
        EXPECT_EQ(alignment.XLetter(), QLatin1Char(c.letter));
        EXPECT_EQ(alignment.YNumber(), c.number);
        EXPECT_EQ(PrintAlignment::XFromLetter(QLatin1Char(c.letter)), c.correction);
        EXPECT_EQ(PrintAlignment::YFromNumber(c.number), c.correction);
    }
    // A letter beyond the table, here lower case 'z', is expected to come back as the top
    // correction, 10.
    EXPECT_EQ(PrintAlignment::XFromLetter(QLatin1Char('z')), 10);
}

TEST_F(SettingsTest, AlignmentIsStoredPlusTenUnderThePrinterGroup) {
    StampoloSettings settings;
    // With nothing saved for a printer, its alignment reads as zero on both axes.
    EXPECT_EQ(settings.Alignment(QStringLiteral("Laser")), (PrintAlignment{0, 0}));
    ASSERT_TRUE(settings.SaveAlignment(QStringLiteral("Laser"), PrintAlignment{0, 0}));
    ASSERT_TRUE(settings.SaveAlignment(QStringLiteral("\\\\office\\Colour 2"), PrintAlignment{-3, 7}));
    QSettings raw = Raw();
    // The stored number is the correction plus 10, so a correction of 0 is written as 10.
    EXPECT_EQ(raw.value(QStringLiteral("Laser/OffsetX")).toInt(), 10);
    EXPECT_EQ(raw.value(QStringLiteral("Laser/OffsetY")).toInt(), 10);
    // Backslashes become slashes, escaped, so the network printer is one group.
    EXPECT_EQ(raw.childGroups(), (QStringList{QStringLiteral("%2F%2Foffice%2FColour 2"), QStringLiteral("Laser")}));
    // Fresh instances read from the store, not from state held by `settings`.
    EXPECT_EQ(StampoloSettings().Alignment(QStringLiteral("\\\\office\\Colour 2")), (PrintAlignment{-3, 7}));
    // The forward-slash spelling of the printer name reaches the same group as the backslash one.
    EXPECT_EQ(StampoloSettings().Alignment(QStringLiteral("//office/Colour 2")), (PrintAlignment{-3, 7}));
}

TEST_F(SettingsTest, StoredValuesOutOfRangeAreHeldToIt) {
    {
        // The inner scope destroys this QSettings, which writes its values out before
        // StampoloSettings reads them.
        QSettings raw = Raw();
        raw.setValue(QStringLiteral("Laser/OffsetX"), 99);
        raw.setValue(QStringLiteral("Laser/OffsetY"), QStringLiteral("not a number"));
        raw.setValue(QStringLiteral("Preferences/TileSize"), 0);
    }
    StampoloSettings settings;
    // A stored 99 would mean a correction of 89 and is held to 10. The text is not taken as a
    // stored 0, which would mean -10; it gives the default 0 instead.
    EXPECT_EQ(settings.Alignment(QStringLiteral("Laser")), (PrintAlignment{10, 0}));
    // A stored tile size of 0 is not used; the default is read in its place.
    EXPECT_EQ(settings.TileSize(), StampoloSettings::kDefaultTileSize);
}

TEST_F(SettingsTest, PreferencesAndTheirDefaults) {
    {
        StampoloSettings settings;
        EXPECT_EQ(settings.TileSize(), 300);
        EXPECT_FALSE(settings.BottomUpDib());
        EXPECT_FALSE(settings.AllowFileCreation());
        // Leaving the scope destroys `settings`, after which both values must be found in the raw
        // store.
        settings.SetTileSize(StampoloSettings::kLargeTileSize);
        settings.SetBottomUpDib(true);
    }
    QSettings raw = Raw();
    // kLargeTileSize is stored as 600, and the flag is stored as 1.
    EXPECT_EQ(raw.value(QStringLiteral("Preferences/TileSize")).toInt(), 600);
    EXPECT_EQ(raw.value(QStringLiteral("Preferences/BottomUpDIB")).toInt(), 1);
    // This key lies outside the Preferences group. sync() makes it visible to the StampoloSettings
    // created next.
    raw.setValue(QStringLiteral("Allow File Creation"), 1);
    raw.sync();
    StampoloSettings settings;
    // A stored bottom-up DIB flag turns into the bottom-up row order for decoding PNGs.
    EXPECT_EQ(settings.PngRowOrder(), RowOrder::BottomUp);
    EXPECT_TRUE(settings.AllowFileCreation());
}

TEST_F(SettingsTest, AlignmentThatCannotBeWrittenIsReported) {
    const QString file = StampoloTestEnvironment::SettingsFile();
    QFile::remove(file);
    // A folder in the place of the settings file makes the write fail, which SaveAlignment must
    // report as false.
    ASSERT_TRUE(QDir().mkpath(file)); // a folder where the file should be
    StampoloSettings settings;
    EXPECT_FALSE(settings.SaveAlignment(QStringLiteral("Laser"), PrintAlignment{1, 1}));
    // The folder is removed so that later tests can write the file again.
    QDir(file).removeRecursively();
}

} // namespace
