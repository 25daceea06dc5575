#include "ZpkTool.h"

#include "FileSizeLimit.h"
#include "ImageTestSupport.h"
#include "TempAppData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using qvtest::RecordView;

class ZpkToolTest : public ::testing::Test {
protected:
    int run(const std::vector<std::string>& arguments) {
        out.str("");
        err.str("");
        ZpkTool tool(out, err);
        return tool.run(arguments);
    }
    std::string path(const std::string& name) const { return folder.File(name); }

    qvtest::TemporaryFolder folder;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(ZpkToolTest, ZPK2RoundTrip) {
    const std::string zeros(5000, '\0');
    const std::string noise = qvtest::randomBytes(777, 9);
    folder.Write("zeros.bin", zeros);
    folder.Write("noise.bin", noise);
    ASSERT_EQ(run({"create", "--description", "two files", "--package-id", "0x1234", "--compress", path("out.zpk"),
                   "0x400000:" + path("zeros.bin"), "16:" + path("noise.bin"), "0:=.html"}),
              0)
        << err.str();

    qvtest::ImageView image = qvtest::readImageFile(path("out.zpk"));
    EXPECT_EQ(image.result, 110);
    EXPECT_EQ(image.version, 2);
    EXPECT_EQ(image.packageId, 0x1234u);
    EXPECT_EQ(image.description, "two files");
    ASSERT_EQ(image.records.size(), 3u);
    EXPECT_EQ(image.records[0].type, 3) << "zeros compress";
    EXPECT_EQ(image.records[0].address, 0x400000u);
    EXPECT_EQ(image.records[0].data, zeros);
    EXPECT_EQ(image.records[1], (RecordView{2, 16, 777, 777, 2, noise})) << "noise does not";
    EXPECT_EQ(image.records[2].data, ".html");

    ASSERT_EQ(run({"list", path("out.zpk")}), 0) << err.str();
    const std::string listing = out.str();
    for (const char* expected :
         {"version:     ZPK2", "package id:  0x00001234", "description: two files", "zlib  0x00400000  0x00001388",
          "raw   0x00000010  0x00000309  0x00000309", "end record after 3 records, 5782 data bytes"})
        EXPECT_NE(listing.find(expected), std::string::npos) << expected << " in\n" << listing;

    ASSERT_EQ(run({"extract", path("out.zpk"), "0", path("back.bin")}), 0) << err.str();
    EXPECT_EQ(folder.Read("back.bin"), zeros);
}

TEST_F(ZpkToolTest, ZPK1RoundTrip) {
    folder.Write("a.bin", "abc");
    ASSERT_EQ(run({"create", "--zpk1", path("one.zpk"), "0x400000:" + path("a.bin"), "0x10:=xy"}), 0) << err.str();
    EXPECT_EQ(folder.Read("one.zpk"),
              "ZPK0000000400000"
              "00000002"
              "abc"
              "ZPK0000000000010"
              "00000001"
              "xy"
              "ZPK00000FFFFFFFF"
              "00000000");
    ASSERT_EQ(run({"list", path("one.zpk")}), 0);
    EXPECT_NE(out.str().find("version:     ZPK1"), std::string::npos);
    EXPECT_EQ(out.str().find("package id"), std::string::npos);
}

TEST_F(ZpkToolTest, Failures) {
    folder.Write("a.bin", "abc");
    folder.Write("not-an-image.zpk", "hello, world");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        {"no command", {}, 2, "usage:"},
        {"unknown command", {"show", path("a.bin")}, 2, "usage:"},
        {"address not a number", {"create", path("x.zpk"), "0x1G:" + path("a.bin")}, 2, "usage:"},
        {"address beyond 32 bits", {"create", path("x.zpk"), "0x100000000:" + path("a.bin")}, 2, "usage:"},
        {"item without address", {"create", path("x.zpk"), path("a.bin")}, 2, "usage:"},
        {"ZPK1 with compression",
         {"create", "--zpk1", "--compress", path("x.zpk"), "0:" + path("a.bin")},
         2,
         "ZPK1 images"},
        {"missing input", {"create", path("x.zpk"), "0:" + path("missing.bin")}, 1, "cannot read"},
        {"empty record", {"create", path("x.zpk"), "0:="}, 1, "must hold 1 byte"},
        {"output folder missing", {"create", path("no/x.zpk"), "0:" + path("a.bin")}, 1, "status 137"},
        {"list of a non-image", {"list", path("not-an-image.zpk")}, 1, "status 118"},
        {"extract beyond the records", {"extract", path("not-an-image.zpk"), "0", path("y.bin")}, 1, "status 118"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.arguments), c.exitCode);
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
    EXPECT_FALSE(std::ifstream(path("x.zpk")).good()) << "no image is left behind";

    ASSERT_EQ(run({"create", path("one.zpk"), "0:=x"}), 0);
    EXPECT_EQ(run({"extract", path("one.zpk"), "1", path("y.bin")}), 1);
    EXPECT_NE(err.str().find("has no record 1 (it has 1)"), std::string::npos) << err.str();
}

// Whatever stands at the path survives a create that fails: a folder named by
// mistake, and an earlier image when the disk fills up.
TEST_F(ZpkToolTest, FailedCreateLeavesWhatWasThere) {
    ASSERT_EQ(mkdir(path("dir").c_str(), 0755), 0);
    EXPECT_EQ(run({"create", path("dir"), "0:=x"}), 1);
    EXPECT_NE(err.str().find("status 138"), std::string::npos) << err.str();
    struct stat info {};
    EXPECT_TRUE(stat(path("dir").c_str(), &info) == 0 && S_ISDIR(info.st_mode));

    ASSERT_EQ(run({"create", path("old.zpk"), "0:=old"}), 0);
    const std::string old = folder.Read("old.zpk");
    folder.Write("big.bin", std::string(1 << 20, 'x'));
    {
        qvtest::FileSizeLimit fullDisk(64 * 1024);
        EXPECT_EQ(run({"create", path("old.zpk"), "0:" + path("big.bin")}), 1);
    }
    EXPECT_EQ(folder.Read("old.zpk"), old);
    const auto entries = std::filesystem::directory_iterator(folder.Path());
    EXPECT_EQ(std::distance(begin(entries), end(entries)), 3) << "dir, old.zpk, big.bin: nothing left beside them";
}

} // namespace
