/*
 * Tests the platform helpers: version-record reading from a built shared library and from files
 * without one, the OS and platform names, and proxy lookup from the environment. It also
 * round-trips UTF-8 and UTF-16 text. One test builds a modified copy of the library with objcopy,
 * so that tool must be on the path.
 */
#include "utils/files/ElfVersionRecord.h"
#include "utils/files/FileManager.h"
#include "utils/files/SystemInfo.h"

#include "TempAppData.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using qvtest::TemporaryFolder;

// QV_BIN_DIR comes from the build, so this test depends on the library having been built with its
// record.
const std::string kUtilsLibrary = std::string(QV_BIN_DIR) + "/libUtils.so";

// Wraps the path in a FileLocation because GetFileVersionString takes a location pointer; nullptr
// is also accepted.
std::string versionOf(const std::string& path) {
    FileLocation location = FileManager::makeLocation(path);
    return GetFileVersionString(&location);
}

TEST(SystemInfo, ReadsTheVersionRecordOfABuiltLibrary) {
    EXPECT_EQ(versionOf(kUtilsLibrary), "2.1.0.0");
    auto record = ElfVersionRecord::ReadFile(kUtilsLibrary);
    ASSERT_TRUE(record);
    // Record keys are looked up as the full string, prefix before the slash included.
    EXPECT_EQ((*record)["040904B0/InternalName"], "Utils");
}

TEST(SystemInfo, FilesWithoutARecord) {
    TemporaryFolder folder;
    // A plain text file and a path that does not exist both give the same text as a null location.
    EXPECT_EQ(versionOf(folder.Write("plain.txt", "not an executable")), "no version resource found");
    EXPECT_EQ(versionOf(folder.Path() + "/missing"), "no version resource found");
    // This test program is built without a record.
    EXPECT_EQ(GetFileVersionString(nullptr), "no version resource found");
}

TEST(SystemInfo, ARecordWithoutTheFileVersionGivesAnEmptyText) {
    TemporaryFolder folder;
    const std::string copy = folder.Path() + "/libCopy.so";
    auto record = ElfVersionRecord::ReadFile(kUtilsLibrary);
    ASSERT_TRUE(record);
    // Same size as the original table, so the section keeps its size.
    size_t size = 6;
    for (const auto& [key, value] : *record)
        size += key.size() + value.size() + 2;
    // The explicit length of 34 is needed because the literal holds embedded zero bytes that would
    // otherwise end the string.
    std::string table(
        "QVVR1\0"
        "040904B0/ProductName\0Quorva\0",
        34);
    // Pads with zero bytes so the replacement is as long as the computed size plus one.
    table.resize(size + 1, '\0');
    const std::string tableFile = folder.Write("table.bin", table);
    const std::string command =
        "objcopy --update-section .qv_version=" + tableFile + " " + kUtilsLibrary + " " + copy + " 2>/dev/null";
    // Fails the test if objcopy is missing or refuses the update, rather than testing an untouched
    // copy.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // An empty string, distinct from the "no version resource found" text, marks a record that
    // lacks the file-version entry.
    EXPECT_EQ(versionOf(copy), "");
}

TEST(SystemInfo, OperatingSystemAndPlatform) {
    // rfind at position 0 is a starts-with check.
    EXPECT_EQ(GetOSName().rfind("Linux ", 0), 0u) << GetOSName();
    EXPECT_EQ(GetPlatformName(), "Linux");
}

TEST(SystemInfo, ProxyFromTheEnvironment) {
    struct Case {
        const char* value;
        const char* expected;
    } cases[] = {
        {"proxy:8080", "proxy:8080"},
        {"ftp=a:21;http=b:80;https=c:443", "b:80"},
        {"http=b:80;https=c:443", "http=b:80;https=c:443"},
        {"", ""},
    };
    // HTTP_PROXY is cleared first so that each case reads only the lower-case variable.
    unsetenv("HTTP_PROXY");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        setenv("http_proxy", c.value, 1);
        EXPECT_EQ(GetSystemProxy(), c.expected);
    }
    // With the lower-case variable gone, the upper-case one is read.
    unsetenv("http_proxy");
    setenv("HTTP_PROXY", "upper:3128", 1);
    EXPECT_EQ(GetSystemProxy(), "upper:3128");
    unsetenv("HTTP_PROXY");
}

TEST(TextConversion, RoundTripsAndReplacesBadBytes) {
    // "é" is two UTF-8 bytes and the balloon is four; in UTF-16 the balloon becomes a surrogate
    // pair.
    const std::string text = "caf\xC3\xA9 \xF0\x9F\x8E\x88";
    const std::u16string wide = NarrowToWide(text);
    EXPECT_EQ(wide, u"café 🎈");
    EXPECT_EQ(WideToNarrow(wide), text);
    // The invalid byte 0xFF becomes U+FFFD, the replacement character.
    EXPECT_EQ(NarrowToWide(std::string("a\xFF"
                                       "b")),
              u"a\uFFFDb");
    // A high surrogate with no low surrogate after it turns into U+FFFD, which is EF BF BD in
    // UTF-8.
    const char16_t lonelySurrogate[] = {u'x', 0xD800, u'y'};
    EXPECT_EQ(WideToNarrow(lonelySurrogate, 3), "x\xEF\xBF\xBDy");
}

} // namespace
