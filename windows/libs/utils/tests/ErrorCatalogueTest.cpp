#include "utils/config/configEngine.h"
#include "utils/errors/errorInfo.h"
#include "utils/files/FileManager.h"

#include "TempAppData.h"

#include <gtest/gtest.h>

namespace {

using qvtest::TemporaryFolder;

const char kCatalogue[] = R"(<?xml version="1.0" encoding="utf-8"?>
<errors>
  <nvPair><errors-base-url>http://help.example/e?code=%value%</errors-base-url></nvPair>
  <error>
    <value>161</value><id>no-cartridge</id>
    <title>No cartridge</title><desc>Push the cartridge in.</desc>
    <internal-desc>presence query said empty</internal-desc>
    <url>http://help.example/cartridge</url><displayFlag>3</displayFlag>
  </error>
  <error>
    <value>163</value><id>no-answer</id><use-text-from>no-cartridge</use-text-from>
    <internal-desc>presence query failed</internal-desc>
  </error>
  <error><value>170</value><use-text-from>nobody</use-text-from></error>
  <error><title>Orphan title</title><value>171</value><desc>Own text</desc></error>
  <error><value>-5</value><title>Negative</title></error>
  <error><value>180</value><title>First</title><desc>First desc</desc></error>
  <error><value>180</value><title>Second</title></error>
</errors>)";

class ErrorCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        int result = 0;
        store =
            std::make_unique<configEngine>(FileManager::makeLocation(folder.Write("errors.xml", kCatalogue)), &result);
        ASSERT_EQ(result, 110);
    }
    errorInfo* lookUp(long number) {
        errorInfo* info = nullptr;
        EXPECT_EQ(store->getError(number, &info), 110) << number;
        return info;
    }

    TemporaryFolder folder;
    std::unique_ptr<configEngine> store;
};

TEST_F(ErrorCatalogueTest, AFullRecord) {
    errorInfo* info = lookUp(161);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->value(), 161);
    EXPECT_EQ(info->id(), "no-cartridge");
    EXPECT_EQ(info->title(), "No cartridge");
    EXPECT_EQ(info->desc(), "Push the cartridge in.");
    EXPECT_EQ(info->internalDesc(), "presence query said empty");
    EXPECT_EQ(info->url(), "http://help.example/cartridge");
    EXPECT_EQ(info->displayFlag(), 3);
    info->Delete();
}

TEST_F(ErrorCatalogueTest, BorrowedWordingKeepsItsOwnNumberAndFields) {
    errorInfo* info = lookUp(163);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->value(), 163);
    EXPECT_EQ(info->title(), "No cartridge");
    EXPECT_EQ(info->desc(), "Push the cartridge in.");
    EXPECT_EQ(info->internalDesc(), "presence query failed");
    EXPECT_EQ(info->url(), "http://help.example/e?code=%value%") << "no url of its own: the catalogue's base address";
    EXPECT_EQ(info->displayFlag(), 0);
    info->Delete();
}

TEST_F(ErrorCatalogueTest, UnknownBorrowedIdFallsBackToBareKeys) {
    errorInfo* info = lookUp(170);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->title(), "Orphan title") << "a title before its value is stored under the bare key";
    EXPECT_EQ(info->desc(), "");
    info->Delete();

    info = lookUp(171);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->title(), "");
    EXPECT_EQ(info->desc(), "Own text");
    info->Delete();
}

TEST_F(ErrorCatalogueTest, NumbersAndRepeats) {
    errorInfo* negative = lookUp(-5);
    ASSERT_NE(negative, nullptr);
    EXPECT_EQ(negative->title(), "Negative");
    negative->Delete();

    errorInfo* repeated = lookUp(180);
    ASSERT_NE(repeated, nullptr);
    EXPECT_EQ(repeated->title(), "Second") << "a later record replaces field by field";
    EXPECT_EQ(repeated->desc(), "First desc");
    repeated->Delete();

    errorInfo* untouched = reinterpret_cast<errorInfo*>(0x1);
    EXPECT_EQ(store->getError(999, &untouched), 132);
    EXPECT_EQ(untouched, reinterpret_cast<errorInfo*>(0x1));
}

} // namespace

namespace {

// Every status number the program can report has its own wording (possibly
// borrowed) in the catalogue that ships with it.
TEST(ShippedErrorCatalogue, EveryStatusNumberHasATitleAndADescription) {
    int result = 0;
    configEngine shipped(FileManager::makeLocation(std::string(QV_SOURCE_DIR) + "/data/control/errors.xml"), &result);
    ASSERT_EQ(result, 110);
    const long numbers[] = {
#include "StatusNumbers.inc"
    };
    for (long number : numbers) {
        SCOPED_TRACE(number);
        errorInfo* info = nullptr;
        ASSERT_EQ(shipped.getError(number, &info), 110);
        EXPECT_FALSE(info->title().empty());
        EXPECT_FALSE(info->desc().empty());
        EXPECT_FALSE(info->url().empty());
        info->Delete();
    }
}

} // namespace
