// The parsed descriptors kept between requests: whatever happens to a file
// after it was parsed, the next parse answers what the file holds now.
#include "engine/station/DescriptorCache.h"
#include "engine/station/FlashDescriptorParser.h"

#include "TempAppData.h"

#include "utils/files/FileManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

std::string Descriptor(const std::string& name) {
    return std::string("<FlashDescriptor xmlns=\"") + kFlashDescriptorNamespace + "\"><PartName>" + name +
           "</PartName></FlashDescriptor>";
}

struct ChangeCase {
    const char* name;
    void (*change)(const qvtest::TempAppData& appData, const std::string& path);
    int32_t status;
    const char* partName; // after the change, when it parses
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

class DescriptorCacheTest : public ::testing::TestWithParam<ChangeCase> {
protected:
    qvtest::TempAppData appData;
};

TEST_P(DescriptorCacheTest, AnswersWhatTheFileHoldsNow) {
    const ChangeCase& c = GetParam();
    const std::string path = appData.write("flash/chip.xml", Descriptor("first"));
    const FileLocation file = FileManager::makeLocation(path);
    std::unique_ptr<FlashDescriptor> descriptor;
    ASSERT_EQ(DescriptorCache::Instance().Parse(file, descriptor), 110);
    ASSERT_EQ(descriptor->name, "first");

    c.change(appData, path);
    descriptor.reset();
    EXPECT_EQ(DescriptorCache::Instance().Parse(file, descriptor), c.status);
    if (c.status == 110) {
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(descriptor->name, c.partName);
    } else {
        EXPECT_EQ(descriptor, nullptr);
    }
}

const ChangeCase kChanges[] = {
    {"Unchanged", [](const qvtest::TempAppData&, const std::string&) {}, 110, "first"},
    {"RewrittenInPlace",
     [](const qvtest::TempAppData& appData, const std::string&) {
         appData.write("flash/chip.xml", Descriptor("second one"));
     },
     110, "second one"},
    // As a web update puts a file in place: a new file of the same size
    // renamed over the old one.
    {"ReplacedBySameSize",
     [](const qvtest::TempAppData& appData, const std::string& path) {
         const std::string next = appData.write("flash/chip.xml.new", Descriptor("other"));
         std::filesystem::rename(next, path);
     },
     110, "other"},
    {"Broken",
     [](const qvtest::TempAppData& appData, const std::string&) {
         appData.write("flash/chip.xml", Descriptor("first").substr(0, 40));
     },
     123, ""},
    {"Removed", [](const qvtest::TempAppData&, const std::string& path) { std::remove(path.c_str()); }, 122, ""},
};

INSTANTIATE_TEST_SUITE_P(Changes, DescriptorCacheTest, ::testing::ValuesIn(kChanges),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
