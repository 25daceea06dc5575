#include "utils/files/FileLocation.h"
#include "utils/files/FileManager.h"

#include "TempAppData.h"
#include "WholeFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using qvtest::TemporaryFolder;

FileLocation at(const std::string& path) {
    return FileManager::makeLocation(path);
}

TEST(FileLocation, PathRules) {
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
    EXPECT_EQ(at("/x.txt").Parent().Path(), "/") << "the root keeps its separator";
    EXPECT_EQ(at("/").Parent().Path(), "/");
    EXPECT_EQ(at("x.txt").Parent().Path(), "x.txt");
    EXPECT_EQ(at("/data/").FileName(), "");
    EXPECT_EQ(at("/data/x.txt").FileName(), "x.txt");
    EXPECT_EQ(at("x.txt").FileName(), "x.txt");
    EXPECT_EQ(at("/data/base.config.xml").ExtendFileName(".updates.xml").Path(), "/data/base.config.xml.updates.xml");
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
    EXPECT_EQ(at(folder.Path()).Child("missing").Size(), 0u);
    EXPECT_EQ(at(folder.Path()).Child("missing").Open("rb"), nullptr);
    FILE* f = at(file).Open("rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
}

// The program's own files in the shared folder: a link planted at the name
// is refused in every mode, and what it points to stays as it was.
TEST(FileLocation, OpenOwnFileRefusesAPlantedLink) {
    TemporaryFolder folder;
    const std::string target = folder.Write("target.txt", "precious");
    const std::string plain = folder.Write("plain.txt", "old");
    ASSERT_EQ(symlink(target.c_str(), folder.File("planted").c_str()), 0);
    for (const char* mode : {"w", "wb", "r+b", "rb", "a"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(at(folder.File("planted")).OpenOwnFile(mode), nullptr);
        FILE* file = at(plain).OpenOwnFile(mode);
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    EXPECT_EQ(folder.Read("target.txt"), "precious");
    FILE* created = at(folder.File("new.txt")).OpenOwnFile("w");
    ASSERT_NE(created, nullptr);
    std::fputs("made", created);
    std::fclose(created);
    EXPECT_EQ(folder.Read("new.txt"), "made");
    EXPECT_EQ(at(plain).OpenOwnFile("x"), nullptr);
}

// A file at the name that is not the program's own (a hard link planted
// beside another file, a file of another user) is not written, truncated or
// appended to; reading it is still allowed.
TEST(FileLocation, OpenOwnFileWritesOnlyThePlainFilesOfTheUser) {
    TemporaryFolder folder;
    const std::string target = folder.Write("target.txt", "precious");
    ASSERT_EQ(link(target.c_str(), folder.File("hard-link").c_str()), 0);
    std::vector<std::string> notOwn = {folder.File("hard-link")};
    if (geteuid() == 0) {
        const std::string others = folder.Write("others.txt", "precious");
        ASSERT_EQ(chown(others.c_str(), 4242, 4242), 0);
        notOwn.push_back(others);
    }
    for (const std::string& path : notOwn) {
        for (const char* mode : {"w", "wb", "a", "r+b", "w+"}) {
            SCOPED_TRACE(path + " " + mode);
            EXPECT_EQ(at(path).OpenOwnFile(mode), nullptr);
        }
        FILE* reading = at(path).OpenOwnFile("rb");
        ASSERT_NE(reading, nullptr) << path;
        std::fclose(reading);
        EXPECT_EQ(qvtest::readWholeFile(path), "precious");
    }
    ASSERT_EQ(mkfifo(folder.File("pipe").c_str(), 0600), 0);
    EXPECT_EQ(at(folder.File("pipe")).OpenOwnFile("w"), nullptr) << "a planted pipe neither blocks nor is written";
}

TEST(FileManager, MoveReplacesAndCopyOverwrites) {
    TemporaryFolder folder;
    FileLocation a = at(folder.Write("a", "new")), b = at(folder.Write("b", "old"));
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
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.so", "b.so"}));
    EXPECT_EQ(found.front().Parent(), at(folder.Path()));

    auto all = FileManager::FilesInDirectory(at(folder.Path()), "*");
    EXPECT_EQ(all.size(), 5u) << "\".\" and \"..\" match \"*\" and are not filtered";
    EXPECT_TRUE(FileManager::FilesInDirectory(at(folder.Path()).Child("none"), "*").empty());
}

TEST(FileManager, TemporaryFilesAreNewAndEmpty) {
    TemporaryFolder folder;
    FileLocation first = FileManager::GetTemporaryFileName(at(folder.Path()), "ignored");
    FileLocation second = FileManager::GetTemporaryFileName(at(folder.Path()), "ignored");
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.Exists());
    EXPECT_EQ(first.Size(), 0u);
    EXPECT_EQ(first.Parent(), at(folder.Path()));
    EXPECT_EQ(first.FileName().rfind("qv", 0), 0u);

    FileLocation inTmp = FileManager::GetTemporaryFileName("ignored");
    EXPECT_TRUE(inTmp.Exists());
    EXPECT_EQ(inTmp.FileName().rfind("qv2", 0), 0u);
    FileManager::Delete(inTmp);
}

TEST(FileManager, FreeSpaceMatchesTheFileSystem) {
    TemporaryFolder folder;
    struct statvfs info;
    ASSERT_EQ(statvfs(folder.Path().c_str(), &info), 0);
    uint64_t expected = static_cast<uint64_t>(info.f_bavail) * info.f_frsize / 1048576u;
    uint32_t reported = FileManager::VolumeFreeSpace(at(folder.Path()));
    EXPECT_NEAR(static_cast<double>(reported), static_cast<double>(expected), 16.0);
    EXPECT_EQ(FileManager::VolumeFreeSpace(at("/no/such/volume")), 0u);
}

TEST(FileManager, DataDirectoryFallsBackToTheExecutablesDirectory) {
    TemporaryFolder common;
    setenv("QV_COMMON_APPDATA", common.Path().c_str(), 1);
    EXPECT_EQ(FileManager::ApplicationDataDirectory(), FileManager::ApplicationExecutablesDirectory());
    FileManager::EnsureApplicationDataDirectoryExists();
    EXPECT_EQ(FileManager::ApplicationDataDirectory().Path(), common.Path() + "/Tollwick/Quorva");
    FileManager::SetApplicationName("Other");
    EXPECT_EQ(FileManager::ApplicationDataDirectory(), FileManager::ApplicationExecutablesDirectory());
    FileManager::SetApplicationName("Quorva");
    unsetenv("QV_COMMON_APPDATA");
}

// Where an installed program keeps its data when there is no shared folder;
// a build tree has no installed defaults.
TEST(FileManager, PersonalDataFolderFollowsTheXdgRules) {
    struct Case {
        const char* dataHome;
        const char* expected;
    } cases[] = {
        {"/data/home", "/data/home/Tollwick/Quorva"},
        {"relative/home", "/home/kim/.local/share/Tollwick/Quorva"}, // only an absolute path counts
        {nullptr, "/home/kim/.local/share/Tollwick/Quorva"},
    };
    qvtest::ScopedEnvironment home("HOME", "/home/kim");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataHome ? c.dataHome : "unset");
        qvtest::ScopedEnvironment dataHome("XDG_DATA_HOME", c.dataHome);
        EXPECT_EQ(FileManager::PersonalApplicationDataDirectory().Path(), c.expected);
    }
    EXPECT_TRUE(FileManager::InstalledShareDirectory().IsEmpty());
    EXPECT_TRUE(FileManager::ApplicationLibrariesDirectory().Child("libUtils.so").Exists());
}

TEST(FileManager, ReadLine) {
    struct Case {
        const char* name;
        std::string content;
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
    FileLocation location = at("/var/lib/Tollwick/Quorva/x y.zpk");
    EXPECT_EQ(FileManager::DeserializeReference(FileManager::SerializedReference(location)), location);
}

} // namespace
