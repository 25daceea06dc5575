#include "utils/files/DataFolderSeed.h"
#include "utils/files/FileManager.h"

#include "TempAppData.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using qvtest::TemporaryFolder;

// Default data as an installation ships it, and a data folder to fill.
class DataFolderSeedTest : public testing::Test {
protected:
    void SetUp() override {
        m_defaults.Write("control/base.config.xml", "<configuration>shipped</configuration>");
        m_defaults.Write("control/errors.xml", "<errors>shipped</errors>");
        m_defaults.Write("flash/am29f040.xml", "<flash/>");
    }

    DataFolderSeed::Result Seed() const {
        return DataFolderSeed::Seed(FileManager::makeLocation(m_defaults.Path()), FileManager::makeLocation(Folder()));
    }
    std::string Folder() const { return m_root.File("Tollwick/Quorva"); }
    std::string InFolder(const std::string& name) const { return qvtest::readWholeFile(Folder() + "/" + name); }
    // A newer installation: the default gets new text and a later time.
    void NewDefault(const std::string& name, const std::string& text) const {
        m_defaults.Write(name, text);
        const fs::path path = m_defaults.File(name);
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::hours(1));
    }

    TemporaryFolder m_defaults;
    TemporaryFolder m_root;
};

TEST_F(DataFolderSeedTest, FillsANewFolderThenFindsEverythingCurrent) {
    DataFolderSeed::Result first = Seed();
    EXPECT_TRUE(first.complete) << first.failure;
    EXPECT_EQ(first.copied, 3);
    EXPECT_EQ(InFolder("control/errors.xml"), "<errors>shipped</errors>");
    EXPECT_EQ(fs::last_write_time(Folder() + "/flash/am29f040.xml"),
              fs::last_write_time(m_defaults.File("flash/am29f040.xml")))
        << "a copy keeps the default's time";
    EXPECT_EQ(DataFolderSeed::ParseRecord(InFolder(DataFolderSeed::kRecordName)).size(), 3u);

    DataFolderSeed::Result second = Seed();
    EXPECT_TRUE(second.complete);
    EXPECT_EQ(second.copied + second.refreshed + second.kept, 0);
}

// After an upgrade: what nobody touched takes the new default, what the user
// or a web update changed stays, what went missing comes back.
TEST_F(DataFolderSeedTest, NewerDefaultsReplaceOnlyUntouchedCopies) {
    ASSERT_TRUE(Seed().complete);
    qvtest::writeWholeFile(Folder() + "/control/base.config.xml", "<configuration>mine</configuration>");
    fs::remove(Folder() + "/flash/am29f040.xml");
    NewDefault("control/base.config.xml", "<configuration>newer</configuration>");
    NewDefault("control/errors.xml", "<errors>newer</errors>");
    m_defaults.Write("pages/new.htm", "new page");

    DataFolderSeed::Result result = Seed();
    EXPECT_TRUE(result.complete) << result.failure;
    EXPECT_EQ(result.copied, 2);
    EXPECT_EQ(result.refreshed, 1);
    EXPECT_EQ(result.kept, 1);
    EXPECT_EQ(InFolder("control/base.config.xml"), "<configuration>mine</configuration>");
    EXPECT_EQ(InFolder("control/errors.xml"), "<errors>newer</errors>");
    EXPECT_EQ(InFolder("flash/am29f040.xml"), "<flash/>");
    EXPECT_EQ(InFolder("pages/new.htm"), "new page");

    // The changed file is still the user's after the next upgrade too.
    NewDefault("control/base.config.xml", "<configuration>newest</configuration>");
    EXPECT_EQ(Seed().kept, 1);
    EXPECT_EQ(InFolder("control/base.config.xml"), "<configuration>mine</configuration>");
}

// Copies are files of the folder: their permissions are those of a new file
// there, not the read-only ones of the installed defaults.
TEST_F(DataFolderSeedTest, CopiesGetTheFolderPermissions) {
    chmod(m_defaults.File("control/errors.xml").c_str(), 0444);
    const mode_t previous = umask(022);
    ASSERT_TRUE(Seed().complete);
    umask(previous);
    struct stat status {};
    ASSERT_EQ(stat((Folder() + "/control/errors.xml").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

// Someone who may write in the shared folder plants links where the seed
// writes; the seed, run by root, must not follow them.
TEST_F(DataFolderSeedTest, PlantedLinksAreLeftAlone) {
    TemporaryFolder elsewhere;
    elsewhere.Write("victim.txt", "untouched");
    fs::create_directories(Folder() + "/control");
    fs::create_directory_symlink(elsewhere.Path(), Folder() + "/flash");
    fs::create_symlink(elsewhere.File("victim.txt"), Folder() + "/control/errors.xml");

    DataFolderSeed::Result result = Seed();
    EXPECT_FALSE(result.complete);
    EXPECT_NE(result.failure.find("flash is not a folder"), std::string::npos) << result.failure;
    EXPECT_EQ(result.kept, 1);
    EXPECT_EQ(InFolder("control/base.config.xml"), "<configuration>shipped</configuration>");
    EXPECT_EQ(elsewhere.Read("victim.txt"), "untouched");
    EXPECT_FALSE(fs::exists(elsewhere.File("am29f040.xml")));
    EXPECT_TRUE(fs::is_symlink(Folder() + "/control/errors.xml"));
}

TEST_F(DataFolderSeedTest, MissingDefaultsAreAFailure) {
    const DataFolderSeed::Result result =
        DataFolderSeed::Seed(FileManager::makeLocation(m_defaults.File("none")), FileManager::makeLocation(Folder()));
    EXPECT_FALSE(result.complete);
    EXPECT_NE(result.failure.find("no default data"), std::string::npos) << result.failure;
}

TEST(DataFolderSeedRecord, ReadsOnlyWellFormedLines) {
    const DataFolderSeed::Record record = DataFolderSeed::ParseRecord(
        "12 1700000000.000000005 control/base.config.xml\n"
        "7 1700000000.5 pages/a b.htm\n"        // a name with a blank
        "x 1700000000.000000005 flash/x.xml\n"  // size not a number
        "-1 1700000000.000000005 flash/y.xml\n" // negative
        "1 1700000000.1000000000 flash/z.xml\n" // nanoseconds out of range
        "1 1700000000.0 ../escape.xml\n"
        "1 1700000000.0 /absolute.xml\n"
        "1 1700000000.0 a//b.xml\n"
        "1 1700000000.0\n"
        "truncated");
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record.at("control/base.config.xml"), (DataFolderSeed::Stamp{12, 1700000000, 5}));
    EXPECT_EQ(record.at("pages/a b.htm"), (DataFolderSeed::Stamp{7, 1700000000, 5}));
    EXPECT_EQ(DataFolderSeed::ParseRecord(DataFolderSeed::FormatRecord(record)), record);
}

} // namespace
