/*
 * Tests the POSIX file layer. The tests cover FileLocation's path arithmetic and byte-wise
 * equality, and what RegularFile agrees to open and how much it trusts it. They also cover
 * FileReplacement, which writes a new file beside the target and renames it into place on Commit.
 * FileManager's copies, moves, listings, temporary files, free space, choice of data folders, line
 * reading and serialized references are covered as well. Each test works inside its own
 * TemporaryFolder.
 */
#include "utils/files/FileLocation.h"
#include "utils/files/FileManager.h"
#include "utils/files/FileReplacement.h"
#include "utils/files/RegularFile.h"

#include "TempAppData.h"
#include "WholeFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

using qvtest::TemporaryFolder;

FileLocation at(const std::string& path) {
    return FileManager::makeLocation(path);
}

TEST(FileLocation, PathRules) {
    // A child's leading separator and a parent's trailing one merge into a single "/", and
    // relative paths stay relative.
    struct Case {
        const char* path;
        const char* child;
        const char* expectedChild;
    } cases[] = {
        {"/data/", "x.txt", "/data/x.txt"},
        {"/data", "/x.txt", "/data/x.txt"},
        {"/data", "x.txt", "/data/x.txt"},
        {"data", "a/b", "data/a/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(at(c.path).Child(c.child).Path(), c.expectedChild);
    }

    EXPECT_EQ(at("/data/x.txt").Parent().Path(), "/data");
    // A file directly under the root has "/" as its parent, and a name with no separator is its
    // own parent.
    EXPECT_EQ(at("/x.txt").Parent().Path(), "/") << "the root keeps its separator";
    EXPECT_EQ(at("/").Parent().Path(), "/");
    EXPECT_EQ(at("x.txt").Parent().Path(), "x.txt");
    // A trailing separator leaves an empty file name.
    EXPECT_EQ(at("/data/").FileName(), "");
    EXPECT_EQ(at("/data/x.txt").FileName(), "x.txt");
    EXPECT_EQ(at("x.txt").FileName(), "x.txt");
    EXPECT_EQ(at("/data/base.config.xml").ExtendFileName(".updates.xml").Path(), "/data/base.config.xml.updates.xml");
    // Paths are never normalised, which is why equality in the next test can be a byte comparison.
    EXPECT_EQ(at("/data/../x").Path(), "/data/../x") << "paths are kept exactly as given";
}

TEST(FileLocation, EqualityIsByteForByte) {
    EXPECT_EQ(at("/a/b"), at("/a/b"));
    EXPECT_NE(at("/a/b"), at("/A/b"));
    EXPECT_NE(at("/a/b"), at("/a/b/"));
    FileLocation copy = at("/a/b");
    FileLocation assigned;
    assigned = copy;
    EXPECT_EQ(assigned, copy);
}

TEST(FileLocation, ExistsSizeAndOpen) {
    TemporaryFolder folder;
    std::string file = folder.Write("f.bin", std::string(1234, 'x'));
    EXPECT_TRUE(at(file).Exists());
    EXPECT_TRUE(at(folder.Path()).Exists());
    EXPECT_EQ(at(file).Size(), 1234u);
    EXPECT_FALSE(at(folder.Path()).Child("missing").Exists());
    // A missing file gives size 0 and a null stream rather than an error.
    EXPECT_EQ(at(folder.Path()).Child("missing").Size(), 0u);
    EXPECT_EQ(at(folder.Path()).Child("missing").Open("rb"), nullptr);
    FILE* f = at(file).Open("rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
}

// What may stand at a data file's name: only a plain file of root or the
// user that nobody else may change is read as the program's data, and
// nothing blocks (a FIFO is refused at once); files the user names may be
// anyone's, through links; a shared folder's settings may be anyone's, and say
// whose they are.
TEST(RegularFile, OpensOnlyPlainFilesThatMayBeTrusted) {
    TemporaryFolder folder;
    const std::string plain = folder.Write("plain.txt", "data");
    ASSERT_EQ(symlink(plain.c_str(), folder.File("link").c_str()), 0);
    ASSERT_EQ(mkfifo(folder.File("fifo").c_str(), 0600), 0);
    const std::string groupWritable = folder.Write("group-writable.txt", "data");
    // Write's mode has passed through the umask, so chmod sets the group and others write bits
    // explicitly.
    ASSERT_EQ(chmod(groupWritable.c_str(), 0666), 0);
    const std::string others = folder.Write("others.txt", "data");
    // Only root may give a file to another owner. For anyone else, others.txt stays the user's
    // own, so the expectations for it depend on who runs the test.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(others.c_str(), 4242, 4242), 0);
    }
    using Source = RegularFile::Source;
    // Each case gives the system error that RegularFile should report (0 when it opens) and
    // whether OwnedByRootOrUser holds. Links are refused with ELOOP except for UserNamed. A FIFO
    // or a folder is refused with EINVAL for every source. A group-writable file is refused with
    // EPERM only as Data, and a file of another owner opens as SharedData or UserNamed but is not
    // trusted.
    struct Case {
        std::string path;
        Source source;
        int error; // 0: opened
        bool trusted;
    } cases[] = {
        {plain, Source::Data, 0, true},
        {folder.File("missing"), Source::Data, ENOENT, false},
        {folder.File("link"), Source::Data, ELOOP, false},
        {folder.File("link"), Source::SharedData, ELOOP, false},
        {folder.File("link"), Source::UserNamed, 0, true},
        {folder.File("fifo"), Source::Data, EINVAL, false},
        {folder.File("fifo"), Source::UserNamed, EINVAL, false},
        {folder.Path(), Source::UserNamed, EINVAL, false},
        {groupWritable, Source::Data, EPERM, false},
        {groupWritable, Source::SharedData, 0, false},
        {others, Source::Data, root ? EPERM : 0, !root},
        {others, Source::SharedData, 0, !root},
        {others, Source::UserNamed, 0, !root},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " as " + std::to_string(static_cast<int>(c.source)));
        RegularFile file(at(c.path), c.source);
        EXPECT_EQ(file.SystemError(), c.error) << file.Reason();
        // This is an ASSERT because the read below needs an open stream.
        ASSERT_EQ(file.IsOpen(), c.error == 0);
        if (c.error == 0) {
            EXPECT_EQ(file.OwnedByRootOrUser(), c.trusted);
            char text[8] = {};
            // Up to 8 bytes are asked for and exactly the 4 of "data" come back. The zeroed buffer
            // keeps the text terminated for STREQ.
            EXPECT_EQ(std::fread(text, 1, sizeof text, file.Stream()), 4u);
            EXPECT_STREQ(text, "data");
        }
    }
}

// A replacement is made beside the target and written through its own
// descriptor: a link planted at the target's name is replaced, never written
// through, and what it pointed to keeps its bytes and permissions. Nothing
// is left behind when it is not committed.
TEST(FileReplacement, NeverWritesThroughWhatIsPlanted) {
    TemporaryFolder folder;
    const std::string precious = folder.Write("precious.txt", "precious");
    // The 0600 mode is checked afterwards to show that the file behind the link keeps its
    // permissions.
    ASSERT_EQ(chmod(precious.c_str(), 0600), 0);
    ASSERT_EQ(symlink(precious.c_str(), folder.File("target").c_str()), 0);
    {
        FileReplacement replacement(at(folder.File("target")));
        ASSERT_TRUE(replacement.IsOpen());
        ASSERT_TRUE(replacement.Write("new", 3));
        // The rename replaces the link itself, so "target" becomes a plain file holding the new
        // bytes.
        ASSERT_TRUE(replacement.Commit());
    }
    EXPECT_EQ(folder.Read("target"), "new");
    EXPECT_EQ(folder.Read("precious.txt"), "precious");
    struct stat info {};
    ASSERT_EQ(stat(precious.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    {
        // Without Commit, the destructor discards the half-written file and the target keeps its
        // previous content.
        FileReplacement abandoned(at(folder.File("target")));
        ASSERT_TRUE(abandoned.Write("half", 4));
    }
    EXPECT_EQ(folder.Read("target"), "new");
    EXPECT_EQ(FileManager::FilesInDirectory(at(folder.Path()), ".*.tmp").size(), 0u) << "nothing left behind";
}

// Without the disk a new file takes an empty target's name rather than
// replacing it (so that the file system does not write it out at the
// rename); whatever stood there, the name ends with the new content and
// nothing is left behind.
TEST(FileReplacement, TakesTheTargetsPlaceWhateverStoodThere) {
    // A null "before" means no target exists. Only the last case commits with a sync to the disk.
    struct Case {
        const char* name;
        const char* before; // nullptr: no target
        FileReplacement::Sync sync;
    };
    for (const Case& c : {Case{"empty, without the disk", "", FileReplacement::Sync::No},
                          Case{"full, without the disk", "old content", FileReplacement::Sync::No},
                          Case{"none, without the disk", nullptr, FileReplacement::Sync::No},
                          Case{"empty, to the disk", "", FileReplacement::Sync::ToDisk}}) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        if (c.before)
            folder.Write("target", c.before);
        {
            FileReplacement replacement(at(folder.File("target")));
            ASSERT_TRUE(replacement.Write("new", 3));
            ASSERT_TRUE(replacement.Commit(c.sync));
        }
        EXPECT_EQ(folder.Read("target"), "new");
        // Exactly one directory entry, the target, means no temporary file was left.
        const auto files = std::filesystem::directory_iterator(folder.Path());
        EXPECT_EQ(std::distance(std::filesystem::begin(files), std::filesystem::end(files)), 1)
            << "nothing left behind";
    }
}

// The program's own files go only into folders nobody else may change:
// another's folder, or one open to others without the sticky bit, is
// refused; the files the user names go wherever the user chose.
TEST(FileReplacement, WritesTheProgramsDataOnlyInFoldersOfItsOwn) {
    TemporaryFolder folder;
    struct Case {
        const char* name;
        mode_t mode;
        bool own;
    } cases[] = {
        {"private", 0700, true},
        {"usual", 0755, true},
        {"open", 0777, false},
        {"sticky", 01777, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(c.name);
        // mkdir's mode is reduced by the umask, so chmod then sets the exact bits, including the
        // sticky bit.
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        // The program's own files are refused with EPERM only in the folder that is open to
        // everyone without the sticky bit. With Folder::Any, every folder accepts the file.
        FileReplacement own(at(path + "/file"));
        EXPECT_EQ(own.IsOpen(), c.own);
        EXPECT_EQ(own.SystemError(), c.own ? 0 : EPERM);
        FileReplacement named(at(path + "/file"), FileReplacement::Folder::Any);
        EXPECT_TRUE(named.IsOpen());
    }
}

TEST(FileManager, MoveReplacesAndCopyOverwrites) {
    TemporaryFolder folder;
    FileLocation a = at(folder.Write("a", "new")), b = at(folder.Write("b", "old"));
    // Copy overwrites the target and keeps the source. Move below replaces the target and removes
    // the source.
    FileManager::Copy(a, b);
    EXPECT_EQ(folder.Read("b"), "new");
    EXPECT_TRUE(a.Exists());
    folder.Write("c", "third");
    FileManager::Move(at(folder.Path() + "/c"), b);
    EXPECT_EQ(folder.Read("b"), "third");
    EXPECT_FALSE(at(folder.Path() + "/c").Exists());
    FileManager::Delete(b);
    EXPECT_FALSE(b.Exists());
}

TEST(FileManager, FailedCopyLeavesTheTargetAsItWas) {
    TemporaryFolder folder;
    FileLocation target = at(folder.Write("target", "keep me"));
    // A copy from a missing source leaves the target unchanged. TryCopy reports such a failure, as
    // well as a destination folder that does not exist, as false.
    FileManager::Copy(at(folder.Path()).Child("no-such-source"), target);
    EXPECT_EQ(folder.Read("target"), "keep me");
    EXPECT_FALSE(FileManager::TryCopy(at(folder.Path()).Child("no-such-source"), target));
    EXPECT_FALSE(FileManager::TryCopy(target, at(folder.Path()).Child("missing").Child("copy")));
    EXPECT_TRUE(FileManager::TryCopy(target, at(folder.Path()).Child("copy")));
    EXPECT_EQ(folder.Read("copy"), "keep me");
}

TEST(FileManager, ListsMatchingNamesInDirectoryOrder) {
    TemporaryFolder folder;
    folder.Write("a.so", "");
    folder.Write("b.so", "");
    folder.Write("c.txt", "");
    auto found = FileManager::FilesInDirectory(at(folder.Path()), "*.so");
    std::vector<std::string> names;
    for (const FileLocation& f : found)
        names.push_back(f.FileName());
    // The names are sorted because the listing comes in directory order, which is not fixed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.so", "b.so"}));
    EXPECT_EQ(found.front().Parent(), at(folder.Path()));

    auto all = FileManager::FilesInDirectory(at(folder.Path()), "*");
    // Five entries: a.so, b.so, c.txt, "." and "..".
    EXPECT_EQ(all.size(), 5u) << "\".\" and \"..\" match \"*\" and are not filtered";
    EXPECT_TRUE(FileManager::FilesInDirectory(at(folder.Path()).Child("none"), "*").empty());
}

TEST(FileManager, TemporaryFilesAreNewAndEmpty) {
    TemporaryFolder folder;
    // The second argument has no effect. Each call creates a new empty file starting with "qv" in
    // the folder given.
    FileLocation first = FileManager::GetTemporaryFileName(at(folder.Path()), "ignored");
    FileLocation second = FileManager::GetTemporaryFileName(at(folder.Path()), "ignored");
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.Exists());
    EXPECT_EQ(first.Size(), 0u);
    EXPECT_EQ(first.Parent(), at(folder.Path()));
    EXPECT_EQ(first.FileName().rfind("qv", 0), 0u);

    // Without a folder, the file goes elsewhere with the prefix "qv2", so the test deletes it
    // itself.
    FileLocation inTmp = FileManager::GetTemporaryFileName("ignored");
    EXPECT_TRUE(inTmp.Exists());
    EXPECT_EQ(inTmp.FileName().rfind("qv2", 0), 0u);
    FileManager::Delete(inTmp);
}

TEST(FileManager, FreeSpaceMatchesTheFileSystem) {
    TemporaryFolder folder;
    struct statvfs info;
    ASSERT_EQ(statvfs(folder.Path().c_str(), &info), 0);
    // Blocks available to ordinary users times the fragment size, divided by 1048576, gives MiB.
    // The 16 MiB tolerance allows for other writes between the two measurements.
    uint64_t expected = static_cast<uint64_t>(info.f_bavail) * info.f_frsize / 1048576u;
    uint32_t reported = FileManager::VolumeFreeSpace(at(folder.Path()));
    EXPECT_NEAR(static_cast<double>(reported), static_cast<double>(expected), 16.0);
    EXPECT_EQ(FileManager::VolumeFreeSpace(at("/no/such/volume")), 0u);
}

TEST(FileManager, DataDirectoryFallsBackToTheExecutablesDirectory) {
    TemporaryFolder common;
    // The variable names a folder that does not yet contain the data subfolder, so the data
    // directory falls back to the executables' folder until EnsureApplicationDataDirectoryExists
    // creates it. Another application name has no folder there and falls back again. Both settings
    // are restored at the end, so later tests see the defaults.
    setenv("QV_COMMON_APPDATA", common.Path().c_str(), 1);
    EXPECT_EQ(FileManager::ApplicationDataDirectory(), FileManager::ApplicationExecutablesDirectory());
    FileManager::EnsureApplicationDataDirectoryExists();
    EXPECT_EQ(FileManager::ApplicationDataDirectory().Path(), common.Path() + "/Tollwick/Quorva");
    FileManager::SetApplicationName("Other");
    EXPECT_EQ(FileManager::ApplicationDataDirectory(), FileManager::ApplicationExecutablesDirectory());
    FileManager::SetApplicationName("Quorva");
    unsetenv("QV_COMMON_APPDATA");
}

// An installed program without a shared data folder keeps each kind of file
// in its XDG folder, made 0700; a folder that another user may change is
// refused. The user's copy of a data file wins over the default.
TEST(FileManager, KeepsEachKindInItsOwnFolder) {
    TemporaryFolder home;
    const std::string defaults = home.Write("defaults/control/errors.xml", "default");
    home.Write("defaults/pages/a.htm", "default");
    // The shared folder named here does not exist, so the per-user folders are used. An absolute
    // XDG_CONFIG_HOME is taken as given, while a relative XDG_CACHE_HOME and an unset
    // XDG_STATE_HOME both fall back to folders under HOME.
    qvtest::ScopedEnvironment common("QV_COMMON_APPDATA", home.File("no-common").c_str());
    qvtest::ScopedEnvironment data("QV_DEFAULT_DATA", home.File("defaults").c_str());
    qvtest::ScopedEnvironment homeFolder("HOME", home.Path().c_str());
    qvtest::ScopedEnvironment config("XDG_CONFIG_HOME", home.File("config").c_str());
    qvtest::ScopedEnvironment cache("XDG_CACHE_HOME", "relative/is/not/taken");
    qvtest::ScopedEnvironment state("XDG_STATE_HOME", nullptr);
    struct Case {
        FileLocation folder;
        std::string expected;
    } cases[] = {
        {FileManager::SettingsDirectory(), home.File("config/Tollwick/Quorva")},
        {FileManager::CacheDirectory(), home.File(".cache/Tollwick/Quorva")},
        {FileManager::StateDirectory(), home.File(".local/state/Tollwick/Quorva")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.folder.Path(), c.expected);
        struct stat info {};
        ASSERT_EQ(stat(c.expected.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    EXPECT_EQ(FileManager::ApplicationDataDirectory(), FileManager::SettingsDirectory());
    // DataFile prefers the user's copy in the settings folder and otherwise gives the default.
    // DataName turns a location back into its relative name.
    EXPECT_EQ(FileManager::DataFile("control/errors.xml").Path(), defaults);
    home.Write("config/Tollwick/Quorva/control/errors.xml", "changed");
    EXPECT_EQ(FileManager::DataFile("control/errors.xml").Path(),
              home.File("config/Tollwick/Quorva/control/errors.xml"));
    EXPECT_EQ(FileManager::DataName(FileManager::DataFile("pages/a.htm")), "pages/a.htm");

    ASSERT_EQ(mkdir(home.File("open").c_str(), 0700), 0);
    // The subfolder is made open to everyone, with chmod again because mkdir's mode passes through
    // the umask. SettingsDirectory still returns a location there, but FileReplacement refuses to
    // write in it.
    ASSERT_EQ(mkdir(home.File("open/Tollwick").c_str(), 0777), 0);
    ASSERT_EQ(chmod(home.File("open/Tollwick").c_str(), 0777), 0);
    qvtest::ScopedEnvironment openConfig("XDG_CONFIG_HOME", home.File("open").c_str());
    const FileLocation refused = FileManager::SettingsDirectory();
    EXPECT_FALSE(FileReplacement(refused.Child("x")).IsOpen()) << "nothing is written in a folder others may change";
}

TEST(FileManager, ReadLine) {
    struct Case {
        const char* name;
        std::string content;
        // Each pair is the line that ReadLine should fill in and what it should return: true when
        // a line end was read, false for an unterminated last line or the end of the file. CRLF is
        // trimmed like LF, and a 700-character line comes back whole.
        std::vector<std::pair<std::string, bool>> lines;
    } cases[] = {
        {"unix and windows line ends", "one\ntwo\r\n", {{"one", true}, {"two", true}, {"", false}}},
        {"last line without end", "a\nlast", {{"a", true}, {"last", false}}},
        {"blank lines", "\n\nx\n", {{"", true}, {"", true}, {"x", true}}},
        {"long line", std::string(700, 'L') + "\nz", {{std::string(700, 'L'), true}, {"z", false}}},
        {"empty file", "", {{"", false}}},
    };
    TemporaryFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file and reads it from the start.
        FILE* f = std::fopen(folder.Write("lines.txt", c.content).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::string line;
        for (const auto& [text, more] : c.lines) {
            EXPECT_EQ(FileManager::ReadLine(f, line), more);
            EXPECT_EQ(line, text);
        }
        std::fclose(f);
    }
}

TEST(FileManager, SerializedReferencesRoundTrip) {
    // A path containing a blank must survive serialisation and come back equal.
    FileLocation location = at("/var/lib/Tollwick/Quorva/x y.zpk");
    EXPECT_EQ(FileManager::DeserializeReference(FileManager::SerializedReference(location)), location);
}

} // namespace
