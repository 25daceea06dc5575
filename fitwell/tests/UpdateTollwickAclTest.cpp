// UpdateTollwickAcl through dlopen, on a shared data folder in a temporary
// directory: the folder is made, the group "users" may work in it and in
// folders made in it later, and a second run adds no second entry.
#include "AclTestSupport.h"
#include "FakeMachine.h"
#include "FitwellLibrary.h"
#include "TemporaryFolder.h"
#include "WholeFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace fitwell::testsupport {
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

mode_t ModeOf(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class UpdateTollwickAclTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_library.IsLoaded());
        if (const char* previous = std::getenv("QV_COMMON_APPDATA"))
            m_previousAppData = previous;
        // Other users must be able to reach the folder for the member tests.
        ASSERT_EQ(chmod(m_root.Path().c_str(), 0755), 0);
        m_shared = m_root.Path() + "/appdata";
        m_folder = m_shared + "/Tollwick/Quorva";
        setenv("QV_COMMON_APPDATA", m_shared.c_str(), 1);
        const struct group* users = getgrnam("users");
        if (users != nullptr)
            m_usersGid = users->gr_gid;
    }

    void TearDown() override {
        if (m_previousAppData)
            setenv("QV_COMMON_APPDATA", m_previousAppData->c_str(), 1);
        else
            unsetenv("QV_COMMON_APPDATA");
    }

    // Skips tests that need access lists or the group "users" where the
    // machine lacks them.
    void RequireAccessLists() {
        if (const std::optional<std::string> reason = MissingAclSupport(m_root.Path()))
            GTEST_SKIP() << *reason;
        if (!m_usersGid)
            GTEST_SKIP() << "this system has no group \"users\"";
    }

    std::string UsersEntry(const char* prefix, const char* perms) const {
        return std::string(prefix) + "group:" + std::to_string(*m_usersGid) + ":" + perms + "\n";
    }

    FitwellLibrary& m_library = FitwellLibrary::Shared();
    qvtest::TemporaryFolder m_root;
    std::string m_shared;
    std::string m_folder;
    std::optional<gid_t> m_usersGid;
    std::optional<std::string> m_previousAppData;
};

TEST_F(UpdateTollwickAclTest, MakesTheFolderAndGrantsUsersHereAndBelow) {
    RequireAccessLists();
    // Folders made must stay reachable whatever the installation's umask.
    const mode_t previousUmask = umask(077);
    const int result = m_library.UpdateTollwickAcl();
    umask(previousUmask);
    ASSERT_EQ(result, 0);

    EXPECT_EQ(ModeOf(m_shared), 0755u);
    EXPECT_EQ(ModeOf(m_shared + "/Tollwick"), 0755u);
    EXPECT_EQ(Getfacl(m_folder), "user::rwx\ngroup::r-x\n" + UsersEntry("", "rwx") +
                                     "mask::rwx\nother::r-x\n"
                                     "default:user::rwx\ndefault:group::r-x\n" +
                                     UsersEntry("default:", "rwx") + "default:mask::rwx\ndefault:other::r-x\n\n");
    const std::string users = "group:" + std::to_string(*m_usersGid) + ":rwx";
    EXPECT_NE(LibaclText(m_folder, ACL_TYPE_ACCESS).find(users), std::string::npos);
    EXPECT_NE(LibaclText(m_folder, ACL_TYPE_DEFAULT).find(users), std::string::npos);
}

TEST_F(UpdateTollwickAclTest, TwiceLeavesOneUsersEntryWithTheCombinedRights) {
    RequireAccessLists();
    ASSERT_EQ(std::system(("mkdir -p '" + m_folder + "'").c_str()), 0);
    ASSERT_EQ(chmod(m_folder.c_str(), 0750), 0);
    // An earlier, narrower grant to users and a grant to someone else.
    Setfacl("-m g:users:r-x,u:4321:r-x -d -m g:users:r--", m_folder);

    ASSERT_EQ(m_library.UpdateTollwickAcl(), 0);
    const std::string once = Getfacl(m_folder);
    ASSERT_EQ(m_library.UpdateTollwickAcl(), 0);
    EXPECT_EQ(Getfacl(m_folder), once);
    EXPECT_EQ(once, "user::rwx\nuser:4321:r-x\ngroup::r-x\n" + UsersEntry("", "rwx") +
                        "mask::rwx\nother::---\n"
                        "default:user::rwx\ndefault:group::r-x\n" +
                        UsersEntry("default:", "rwx") + "default:mask::rwx\ndefault:other::---\n\n");
}

// Whatever stands in the place of Tollwick or Tollwick/Quorva must be a real
// folder: a symbolic link or a hard-linked file planted there is refused, and
// what it leads to keeps its access list.
TEST_F(UpdateTollwickAclTest, PlantedLinksAreRefusedAndTheirTargetsKeepTheirLists) {
    RequireAccessLists();
    const std::string outside = m_root.Path() + "/outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((outside + "/Quorva").c_str(), 0700), 0);
    qvtest::writeWholeFile(outside + "/file", "x");
    ASSERT_EQ(chmod((outside + "/file").c_str(), 0600), 0);
    const struct {
        const char* name;
        const char* place; // below the shared folder
        std::string target;
        bool hardLink;
    } cases[] = {
        {"link as Quorva", "Tollwick/Quorva", outside, false},
        {"link as Tollwick", "Tollwick", outside, false},
        {"hard-linked file as Quorva", "Tollwick/Quorva", outside + "/file", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_EQ(std::system(("rm -rf '" + m_shared + "' && mkdir -p '" + m_shared + "/Tollwick'").c_str()), 0);
        const std::string place = m_shared + "/" + test.place;
        rmdir(place.c_str());
        ASSERT_EQ(
            test.hardLink ? link(test.target.c_str(), place.c_str()) : symlink(test.target.c_str(), place.c_str()), 0);
        const std::string beforeOutside = Getfacl(outside), beforeQuorva = Getfacl(outside + "/Quorva"),
                          beforeFile = Getfacl(outside + "/file");

        EXPECT_EQ(m_library.UpdateTollwickAcl(), -2);
        EXPECT_EQ(Getfacl(outside), beforeOutside);
        EXPECT_EQ(Getfacl(outside + "/Quorva"), beforeQuorva);
        EXPECT_EQ(Getfacl(outside + "/file"), beforeFile);
        struct stat status {};
        ASSERT_EQ(lstat(place.c_str(), &status), 0);
        EXPECT_EQ(S_ISLNK(status.st_mode), !test.hardLink) << "the planted entry was replaced";
    }
}

// Runs work in a child process as user nobody whose only group is group;
// returns its exit status.
int RunAsNobody(gid_t group, int (*work)(const std::string&), const std::string& folder) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(1, &group) != 0 || setgid(kNoGroup) != 0 || setuid(kNobody) != 0)
            _exit(100);
        _exit(work(folder));
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WriteText(const std::string& path, int flags) {
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
    if (file < 0)
        return false;
    const bool written = write(file, "quorva\n", 7) == 7;
    return close(file) == 0 && written;
}

// What a member of users does in the folder; returns the number of the first
// step that fails, 0 when all succeed.
int WorkInFolder(const std::string& folder) {
    if (!WriteText(folder + "/created.txt", O_EXCL))
        return 1;
    if (qvtest::readWholeFile(folder + "/created.txt") != "quorva\n")
        return 2;
    if (!WriteText(folder + "/made-by-installer.txt", O_APPEND))
        return 3;
    if (rename((folder + "/created.txt").c_str(), (folder + "/renamed.txt").c_str()) != 0)
        return 4;
    if (mkdir((folder + "/own-folder").c_str(), 0777) != 0 || !WriteText(folder + "/own-folder/a.txt", O_EXCL))
        return 5;
    if (!WriteText(folder + "/made-later/b.txt", O_EXCL))
        return 6;
    if (unlink((folder + "/renamed.txt").c_str()) != 0)
        return 7;
    return 0;
}

TEST_F(UpdateTollwickAclTest, MembersOfUsersReadCreateAndChangeFiles) {
    RequireAccessLists();
    if (geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    ASSERT_EQ(m_library.UpdateTollwickAcl(), 0);
    // What the program makes in the folder afterwards, as root.
    ASSERT_TRUE(WriteText(m_folder + "/made-by-installer.txt", O_EXCL));
    ASSERT_EQ(mkdir((m_folder + "/made-later").c_str(), 0777), 0);

    EXPECT_EQ(RunAsNobody(kNoGroup, WorkInFolder, m_folder), 1) << "a user outside users could write";
    EXPECT_EQ(RunAsNobody(*m_usersGid, WorkInFolder, m_folder), 0);
}

TEST_F(UpdateTollwickAclTest, FailuresGiveTheirResults) {
    const std::string plainFile = m_root.Path() + "/plain-file";
    qvtest::writeWholeFile(plainFile, "x");
    setenv("QV_COMMON_APPDATA", (plainFile + "/appdata").c_str(), 1);
    EXPECT_EQ(m_library.UpdateTollwickAcl(), -1);

    // "Tollwick" is taken by a file: no folder to open up.
    ASSERT_EQ(mkdir(m_shared.c_str(), 0755), 0);
    qvtest::writeWholeFile(m_shared + "/Tollwick", "x");
    setenv("QV_COMMON_APPDATA", m_shared.c_str(), 1);
    EXPECT_EQ(m_library.UpdateTollwickAcl(), -2);
}

} // namespace
} // namespace fitwell::testsupport
