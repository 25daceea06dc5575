/*
 * Tests the error records that configEngine reads from an errors catalogue. getError fills in an
 * errorInfo for a number, and the caller releases it with Delete. A small catalogue covers a full
 * record, wording borrowed from another id, an unknown borrowed id, a title placed before its
 * value, a negative number, a repeated number and an unknown one. A second test checks the status
 * list in Status.h and the shipped catalogue against each other in both directions.
 */
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"
#include "utils/errors/errorInfo.h"
#include "utils/files/FileManager.h"

#include "TempAppData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <regex>
#include <string>

namespace {

using qvtest::TemporaryFolder;

// Record 170 borrows from an id no record has. Record 171's title comes before its value, which
// puts that title under the bare key. Number 180 appears twice, the second time with a title only.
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
    // Returns the record, or null if getError left the pointer unset, and fails the test unless
    // the lookup returns 110.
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
    // The record belongs to the caller and is released through its own Delete.
    info->Delete();
}

TEST_F(ErrorCatalogueTest, BorrowedWordingKeepsItsOwnNumberAndFields) {
    errorInfo* info = lookUp(163);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->value(), 163);
    EXPECT_EQ(info->title(), "No cartridge");
    EXPECT_EQ(info->desc(), "Push the cartridge in.");
    EXPECT_EQ(info->internalDesc(), "presence query failed");
    // Without a url of its own, the record gets the catalogue's base address with %value% left as
    // it is, and displayFlag defaults to 0.
    EXPECT_EQ(info->url(), "http://help.example/e?code=%value%") << "no url of its own: the catalogue's base address";
    EXPECT_EQ(info->displayFlag(), 0);
    info->Delete();
}

TEST_F(ErrorCatalogueTest, UnknownBorrowedIdFallsBackToBareKeys) {
    errorInfo* info = lookUp(170);
    ASSERT_NE(info, nullptr);
    // With no title of its own and nothing to borrow from, 170 takes the title stored under the
    // bare key by record 171.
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
    // The later record for 180 replaces only the fields it has, so the description from the first
    // record stays.
    EXPECT_EQ(repeated->title(), "Second") << "a later record replaces field by field";
    EXPECT_EQ(repeated->desc(), "First desc");
    repeated->Delete();

    // A sentinel pointer, never dereferenced, shows that a lookup that misses (132) does not write
    // to the out parameter.
    errorInfo* untouched = reinterpret_cast<errorInfo*>(0x1);
    EXPECT_EQ(store->getError(999, &untouched), 132);
    EXPECT_EQ(untouched, reinterpret_cast<errorInfo*>(0x1));
}

} // namespace

namespace {

// "image-header-cut-short" -> "ImageHeaderCutShort".
std::string CamelCase(const std::string& id) {
    std::string name;
    // A capital is due at the start and after each hyphen, and the hyphens themselves are dropped.
    // For example, "no-cartridge" gives "NoCartridge", and the other letters are kept as they are.
    bool capital = true;
    for (char c : id) {
        if (c == '-') {
            capital = true;
        } else {
            name += capital ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            capital = false;
        }
    }
    return name;
}

// One row per status: the enumerator's name as text, its number and its catalogue id.
struct NamedStatus {
    const char* name;
    long number;
    const char* id;
};

// QV_STATUS_LIST applies the macro once per status, and #name turns the name into a string, so the
// array gets one row per listed status.
const NamedStatus kNamedStatuses[] = {
#define QV_NAMED_STATUS(name, number, id) {#name, number, id},
    QV_STATUS_LIST(QV_NAMED_STATUS)
#undef QV_NAMED_STATUS
};

// The status names and the shipped catalogue agree: every name stands for the
// number the catalogue files under the id it is named after, with its own
// wording (possibly borrowed), and every number of the catalogue has a name.
TEST(ShippedErrorCatalogue, EveryStatusNameHasItsEntryAndEveryEntryItsName) {
    const std::string path = std::string(QV_SOURCE_DIR) + "/data/control/errors.xml";
    int result = 0;
    configEngine shipped(FileManager::makeLocation(path), &result);
    ASSERT_EQ(result, Status::Success);
    // Since previous starts at 0, every listed number must be above 0 and larger than the one
    // before it, which also rules out repeats.
    long previous = 0;
    for (const NamedStatus& status : kNamedStatuses) {
        SCOPED_TRACE(status.name);
        EXPECT_GT(status.number, previous) << "the list is in increasing order, each number once";
        previous = status.number;
        EXPECT_EQ(CamelCase(status.id), status.name);
        errorInfo* info = nullptr;
        ASSERT_EQ(shipped.getError(status.number, &info), Status::Success);
        EXPECT_EQ(info->id(), status.id);
        EXPECT_FALSE(info->title().empty());
        EXPECT_FALSE(info->desc().empty());
        EXPECT_FALSE(info->url().empty());
        info->Delete();
    }

    const std::string catalogue = qvtest::readWholeFile(path);
    // Every <value> element in the raw file is counted, with optional blanks and sign. Each number
    // must have a name, and the count must equal the number of names, so a number written twice in
    // the file also fails.
    const std::regex value("<value>\\s*(-?[0-9]+)\\s*</value>");
    size_t entries = 0;
    for (auto match = std::sregex_iterator(catalogue.begin(), catalogue.end(), value); match != std::sregex_iterator();
         ++match, ++entries) {
        const long number = std::stol((*match)[1].str());
        EXPECT_TRUE(std::any_of(std::begin(kNamedStatuses), std::end(kNamedStatuses),
                                [&](const NamedStatus& status) { return status.number == number; }))
            << number << " has no name in utils/errors/Status.h";
    }
    EXPECT_EQ(entries, std::size(kNamedStatuses));
}

} // namespace
