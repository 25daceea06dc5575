/*
 * Tests the zpktool program by running ZpkTool in process with captured streams, and by starting
 * the built binary for exit codes, standard output and standard error. The round-trip tests create
 * an image, read it back through the shared image reader, list it and extract a record. The other
 * tests cover failures: unreadable inputs, unwritable outputs, refused command lines, an
 * unwritable standard output, and a failed create that must leave whatever was already at the
 * target path. Each test works in its own temporary folder.
 */
#include "ZpkTool.h"

#include "CommandLineCases.h"
#include "FileSizeLimit.h"
#include "ImageTestSupport.h"
#include "ProgramRun.h"
#include "TempAppData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using qvtest::RecordView;

// The built binary, used where a test must see the real process's exit code and streams rather
// than the in-process ZpkTool.
const std::string kProgram = QV_BIN_DIR "/zpktool";

class ZpkToolTest : public ::testing::Test {
protected:
    // Both streams are emptied before each run, so a test's checks of out and err only see text
    // from the latest command.
    int run(const std::vector<std::string>& arguments) {
        out.str("");
        err.str("");
        ZpkTool tool(out, err);
        return tool.run(arguments);
    }
    // Every file a test makes or names lives inside the test's own temporary folder.
    std::string path(const std::string& name) const { return folder.File(name); }

    qvtest::TemporaryFolder folder;
    std::ostringstream out;
    std::ostringstream err;
};

// One image holds a compressible record, an incompressible one and a text record, so that
// --compress has to decide per record.
TEST_F(ZpkToolTest, ZPK2RoundTrip) {
    const std::string zeros(5000, '\0');
    const std::string noise = qvtest::randomBytes(777, 9);
    folder.Write("zeros.bin", zeros);
    folder.Write("noise.bin", noise);
    // The text record "0:=.html" takes its bytes from the argument itself, not from a file named
    // .html.
    ASSERT_EQ(run({"create", "--description", "two files", "--package-id", "0x1234", "--compress", path("out.zpk"),
                   "0x400000:" + path("zeros.bin"), "16:" + path("noise.bin"), "0:=.html"}),
              0)
        << err.str();

    qvtest::ImageView image = qvtest::readImageFile(path("out.zpk"));
    // 110 is the success status of the image reader.
    EXPECT_EQ(image.result, 110);
    EXPECT_EQ(image.version, 2);
    EXPECT_EQ(image.packageId, 0x1234u);
    EXPECT_EQ(image.description, "two files");
    ASSERT_EQ(image.records.size(), 3u);
    // Type 3 is the record that the listing shows as zlib; 5000 zero bytes shrink, so this record
    // is stored compressed.
    EXPECT_EQ(image.records[0].type, 3) << "zeros compress";
    EXPECT_EQ(image.records[0].address, 0x400000u);
    EXPECT_EQ(image.records[0].data, zeros);
    // The random bytes do not shrink, so with --compress the record stays a plain type-2 record
    // and keeps its 777 bytes.
    EXPECT_EQ(image.records[1], (RecordView{2, 16, 777, 777, 2, noise})) << "noise does not";
    EXPECT_EQ(image.records[2].data, ".html");

    // A listing must show the uncompressed sizes in hex: 5000 is 0x1388 and 777 is 0x309. The
    // data-byte total is 5000 + 777 + 5 (".html") = 5782.
    ASSERT_EQ(run({"list", path("out.zpk")}), 0) << err.str();
    const std::string listing = out.str();
    for (const char* expected :
         {"version:     ZPK2", "package id:  0x00001234", "description: two files", "zlib  0x00400000  0x00001388",
          "raw   0x00000010  0x00000309  0x00000309", "end record after 3 records, 5782 data bytes"})
        EXPECT_NE(listing.find(expected), std::string::npos) << expected << " in\n" << listing;

    // Extracting record 0 returns the original zeros, which proves the compressed record unpacks.
    ASSERT_EQ(run({"extract", path("out.zpk"), "0", path("back.bin")}), 0) << err.str();
    EXPECT_EQ(folder.Read("back.bin"), zeros);
}

// The program itself: what each command line prints, on which stream, and
// how it ends. Refusals name the argument and point to --help.
TEST_F(ZpkToolTest, CommandLine) {
    // The entries run in order against the real binary. The create, list and extract lines share
    // one.zpk and x.bin, so a later entry depends on an earlier one succeeding.
    folder.Write("a.bin", "abc");
    const std::string image = path("one.zpk");
    // Each entry gives the arguments, the expected exit code, then the text expected on standard
    // output and on standard error. Some texts are whole lines ending in a newline and others are
    // only parts of the message.
    qvtest::ExpectCommandLines(
        kProgram,
        {
            {{"-h"}, 0, "usage: zpktool list IMAGE", ""},
            {{"--help"}, 0, "usage: zpktool list IMAGE", ""},
            {{"help"}, 0, "usage: zpktool list IMAGE", ""},
            {{"create", "--desc", "short forms", "-c", "-p", "0x12", image, "0:=abc"}, 0, "", ""},
            {{"list", image}, 0, "description: short forms", ""},
            {{"extract", image, "0", path("x.bin")}, 0, "", ""},
            {{}, 2, "", "zpktool: no command: give list, create or extract\n"},
            {{"--bogus"}, 2, "", "zpktool: unknown option '--bogus'\n"},
            {{"list", "--bogus=1", image}, 2, "", "zpktool: unknown option '--bogus'\n"},
            {{"-x", "list", image}, 2, "", "zpktool: unknown option '-x'\n"},
            {{"--version=2"}, 2, "", "zpktool: option '--version' takes no value\n"},
            {{"create", image, "--package-id"}, 2, "", "zpktool: option '--package-id' needs a value\n"},
            {{"create", "-p", "abc", image, "0:=x"},
             2,
             "",
             "zpktool: '-p' expects a number from 0 to 0xFFFFFFFF, not 'abc'\n"},
            {{"create", "--package-id=0x100000000", image, "0:=x"}, 2, "", "'--package-id' expects a number"},
            {{"create", "--compress=yes", image, "0:=x"}, 2, "", "zpktool: option '--compress' takes no value\n"},
            {{"list", "--compress", image}, 2, "", "go with create only"},
            {{"show", image}, 2, "", "zpktool: unknown command 'show'"},
            {{"list"}, 2, "", "zpktool: list needs IMAGE\n"},
            {{"list", image, image}, 2, "", "zpktool: unexpected argument '" + image + "'\n"},
            {{"extract", image, "0"}, 2, "", "zpktool: extract needs IMAGE INDEX OUTPUT\n"},
            {{"extract", image, "first", path("x.bin")},
             2,
             "",
             "INDEX expects a record number (0 is the first), not 'first'"},
            {{"create"}, 2, "", "zpktool: create needs IMAGE\n"},
            {{"create", image, "0x1G:" + path("a.bin")},
             2,
             "",
             "zpktool: '0x1G:" + path("a.bin") + "' is not ADDRESS:FILE"},
            {{"create", image, "0x100000000:=x"}, 2, "", "'0x100000000:=x' is not ADDRESS:FILE or ADDRESS:=TEXT"},
            {{"create", image, path("a.bin")}, 2, "", "'" + path("a.bin") + "' is not ADDRESS:FILE"},
            {{"create", "--zpk1", "--compress", image, "0:=x"}, 2, "", "ZPK1 images have no compression"},
            {{"create", path("no/x.zpk"), "0:=x"},
             1,
             "",
             "zpktool: cannot write '" + path("no/x.zpk") + "': No such file or directory\n"},
        });
    // x.bin was made by the extract entry from the ADDRESS:=TEXT record "abc", so its contents
    // show the short options took effect.
    EXPECT_EQ(folder.Read("x.bin"), "abc");
    qvtest::ExpectVersion(kProgram);
}

// ZPK1 has a fixed text layout, so the whole file is compared byte for byte.
TEST_F(ZpkToolTest, ZPK1RoundTrip) {
    folder.Write("a.bin", "abc");
    ASSERT_EQ(run({"create", "--zpk1", path("one.zpk"), "0x400000:" + path("a.bin"), "0x10:=xy"}), 0) << err.str();
    // Each record is a 16-character header ending in the address as eight hex digits, then the
    // length as eight hex digits, then the bytes. The file ends with a record whose address field
    // is FFFFFFFF and whose length is zero.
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
    // A ZPK1 listing has no package id line.
    EXPECT_EQ(out.str().find("package id"), std::string::npos);
}

// Files that cannot be read or written are named with the system's reason;
// images that are not images with their status.
TEST_F(ZpkToolTest, Failures) {
    folder.Write("a.bin", "abc");
    // The contents are not an image, which lets list and extract report a status number instead of
    // a system error.
    folder.Write("not-an-image.zpk", "hello, world");
    // Mode 0555 leaves the folder readable but not writable, which the locked-output case below
    // relies on.
    ASSERT_EQ(mkdir(path("locked").c_str(), 0555), 0);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string message;
    };
    std::vector<Case> cases = {
        {"missing input",
         {"create", path("x.zpk"), "0:" + path("missing.bin")},
         "zpktool: cannot read '" + path("missing.bin") + "': No such file or directory"},
        {"input is a folder", {"create", path("x.zpk"), "0:" + folder.Path()}, "Is a directory"},
        {"empty record", {"create", path("x.zpk"), "0:="}, "must hold 1 byte to 16 MiB, not 0"},
        {"endless input", {"create", path("x.zpk"), "0:/dev/zero"}, "must hold 1 byte to 16 MiB, not more"},
        {"output folder missing",
         {"create", path("no/x.zpk"), "0:" + path("a.bin")},
         "zpktool: cannot write '" + path("no/x.zpk") + "': No such file or directory"},
        {"output below a file", {"create", path("a.bin/x.zpk"), "0:=x"}, "': Not a directory"},
        {"list of a missing image",
         {"list", path("missing.zpk")},
         "zpktool: cannot read '" + path("missing.zpk") + "': No such file or directory"},
        {"list of a non-image", {"list", path("not-an-image.zpk")}, "not a cartridge image (status 118)"},
        {"extract beyond the records", {"extract", path("not-an-image.zpk"), "0", path("y.bin")}, "status 118"},
    };
    // The owner of a locked folder may not write in it, unless it is root.
    if (geteuid() != 0)
        cases.push_back({"locked output folder",
                         {"create", path("locked/x.zpk"), "0:=x"},
                         "zpktool: cannot write '" + path("locked/x.zpk") + "': Permission denied"});
    // Every case must end with exit code 1 and put the named reason on standard error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.arguments), 1);
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
    // No failed create may leave a partial x.zpk behind.
    EXPECT_FALSE(std::ifstream(path("x.zpk")).good()) << "no image is left behind";

    ASSERT_EQ(run({"create", path("one.zpk"), "0:=x"}), 0);
    // A valid image with one record: index 1 is past its end, and the message gives the record
    // count.
    EXPECT_EQ(run({"extract", path("one.zpk"), "1", path("y.bin")}), 1);
    EXPECT_NE(err.str().find("has no record 1 (it has 1)"), std::string::npos) << err.str();
    EXPECT_EQ(run({"extract", path("one.zpk"), "0", path("no/y.bin")}), 1);
    EXPECT_NE(err.str().find("cannot write '" + path("no/y.bin") + "': No such file or directory"), std::string::npos)
        << err.str();
}

// Output that cannot be written is a failure, said on standard error, not a
// success with the output lost: standard output on a full device.
TEST_F(ZpkToolTest, AnUnwritableStandardOutputFails) {
    // The image is made first so that list has something to print; only the standard output is
    // broken.
    ASSERT_EQ(run({"create", path("one.zpk"), "0:=x"}), 0) << err.str();
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--help"}, {"--version"}, {"list", path("one.zpk")}}) {
        SCOPED_TRACE(arguments.front());
        // The shell's $0 is the program and "$@" holds the arguments; exec keeps the program's own
        // exit code, with standard output on /dev/full.
        std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" >/dev/full", kProgram};
        shell.insert(shell.end(), arguments.begin(), arguments.end());
        const qvtest::ProgramResult result = qvtest::RunProgram("/bin/sh", shell);
        // main turns a failed flush into exit code 1 even though the command itself succeeded.
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "zpktool: cannot write to standard output: No space left on device\n");
    }
}

// Whatever stands at the path survives a create that fails: a folder named by
// mistake, and an earlier image when the disk fills up.
TEST_F(ZpkToolTest, FailedCreateLeavesWhatWasThere) {
    ASSERT_EQ(mkdir(path("dir").c_str(), 0755), 0);
    // Naming a directory as the image fails with EISDIR, and the directory must stay a directory.
    EXPECT_EQ(run({"create", path("dir"), "0:=x"}), 1);
    EXPECT_NE(err.str().find("cannot write '" + path("dir") + "': Is a directory"), std::string::npos) << err.str();
    struct stat info {};
    EXPECT_TRUE(stat(path("dir").c_str(), &info) == 0 && S_ISDIR(info.st_mode));

    ASSERT_EQ(run({"create", path("old.zpk"), "0:=old"}), 0);
    const std::string old = folder.Read("old.zpk");
    // 1 MiB of input cannot fit under the 64 KiB file size limit set below, so writing the image
    // has to fail partway through.
    folder.Write("big.bin", std::string(1 << 20, 'x'));
    // A description keeps the default ZPK2 writer, so the loop exercises both writers against the
    // same old image.
    for (const char* format : {"--description=ZPK2", "--zpk1"}) {
        SCOPED_TRACE(format);
        // The limit lasts only for this iteration and makes writes past 64 KiB fail with "File too
        // large".
        qvtest::FileSizeLimit fullDisk(64 * 1024);
        EXPECT_EQ(run({"create", format, path("old.zpk"), "0:" + path("big.bin")}), 1);
        EXPECT_NE(err.str().find("cannot write '" + path("old.zpk") + "': File too large"), std::string::npos)
            << err.str();
    }
    // The earlier image must be unchanged byte for byte after both failed creates.
    EXPECT_EQ(folder.Read("old.zpk"), old);
    const auto entries = std::filesystem::directory_iterator(folder.Path());
    // Exactly three entries proves no temporary file was left beside the target.
    EXPECT_EQ(std::distance(begin(entries), end(entries)), 3) << "dir, old.zpk, big.bin: nothing left beside them";
}

} // namespace
