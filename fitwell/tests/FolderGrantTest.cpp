// CFolderGrant on real folders in a temporary directory: the group's entries
// are added to the access and default ACLs that are there, read back with
// libacl and getfacl. The group needs no entry in the group database.
#include "AclTestSupport.h"
#include "FileHandle.h"
#include "FolderGrant.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace fitwell::testsupport {
namespace {

constexpr gid_t kGroup = 4322;

class FolderGrantTest : public testing::Test {
protected:
    void SetUp() override {
        m_folder = m_root.Path() + "/Quorva";
        ASSERT_EQ(mkdir(m_folder.c_str(), 0700), 0);
        ASSERT_EQ(chmod(m_folder.c_str(), 0750), 0);
        if (const std::optional<std::string> reason = MissingAclSupport(m_folder))
            GTEST_SKIP() << *reason;
    }

    // Grants kGroup on path, opened as UpdateTollwickAcl opens its folder.
    static int Grant(const std::string& path) {
        const CFileHandle folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        EXPECT_TRUE(folder.IsOpen()) << path;
        return CFolderGrant(kGroup).AddTo(folder.Get());
    }

    qvtest::TemporaryFolder m_root;
    std::string m_folder;
};

TEST_F(FolderGrantTest, GrantsTheGroupOnTheFolderAndOnWhatIsMadeInIt) {
    ASSERT_EQ(Grant(m_folder), 0);
    // The default ACL starts from the folder's owner, group and other rights.
    const std::string granted = "user::rwx,group::r-x,group:4322:rwx,mask::rwx,other::---";
    EXPECT_EQ(LibaclText(m_folder, ACL_TYPE_ACCESS), granted);
    EXPECT_EQ(LibaclText(m_folder, ACL_TYPE_DEFAULT), granted);

    ASSERT_EQ(mkdir((m_folder + "/later").c_str(), 0777), 0);
    EXPECT_EQ(LibaclText(m_folder + "/later", ACL_TYPE_DEFAULT), granted);
}

// What others granted stays; the group's own, narrower entries get the
// combined rights rather than a twin, and a second grant changes nothing.
TEST_F(FolderGrantTest, AddsToWhatIsThereAndASecondGrantChangesNothing) {
    Setfacl("-m u:4321:r-x,g:4322:r--,o::--x", m_folder);
    Setfacl("-d -m u:4321:rwx,g::---,g:4322:--x,o::r--", m_folder);

    ASSERT_EQ(Grant(m_folder), 0);
    const std::string once = Getfacl(m_folder);
    EXPECT_EQ(once,
              "user::rwx\nuser:4321:r-x\ngroup::r-x\ngroup:4322:rwx\nmask::rwx\nother::--x\n"
              "default:user::rwx\ndefault:user:4321:rwx\ndefault:group::---\ndefault:group:4322:rwx\n"
              "default:mask::rwx\ndefault:other::r--\n\n");
    ASSERT_EQ(Grant(m_folder), 0);
    EXPECT_EQ(Getfacl(m_folder), once);
}

// The mask is recalculated to let the group through, but nobody else gains
// what the old mask held back, in the access or the default ACL.
TEST_F(FolderGrantTest, NobodyElseGainsWhatTheOldMaskHeldBack) {
    Setfacl("-m u:4321:rwx,g::rwx,m::r-x", m_folder);
    Setfacl("-d -m u:4321:rwx,m::r--", m_folder);

    ASSERT_EQ(Grant(m_folder), 0);
    EXPECT_EQ(LibaclText(m_folder, ACL_TYPE_ACCESS),
              "user::rwx,user:4321:r-x,group::r-x,group:4322:rwx,mask::rwx,other::---");
    EXPECT_EQ(LibaclText(m_folder, ACL_TYPE_DEFAULT),
              "user::rwx,user:4321:r--,group::r--,group:4322:rwx,mask::rwx,other::---");
}

// Both ACLs are those of the folder that was opened, even when its name now
// leads somewhere else.
TEST_F(FolderGrantTest, AnOpenFolderIsChangedWhereverItsNameNowLeads) {
    const CFileHandle folder(open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.IsOpen());
    const std::string moved = m_root.Path() + "/moved";
    const std::string elsewhere = m_root.Path() + "/elsewhere";
    ASSERT_EQ(rename(m_folder.c_str(), moved.c_str()), 0);
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0750), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), m_folder.c_str()), 0);
    const std::string elsewhereBefore = Getfacl(elsewhere);

    ASSERT_EQ(CFolderGrant(kGroup).AddTo(folder.Get()), 0);
    const std::string granted = "user::rwx,group::r-x,group:4322:rwx,mask::rwx,other::---";
    EXPECT_EQ(LibaclText(moved, ACL_TYPE_ACCESS), granted);
    EXPECT_EQ(LibaclText(moved, ACL_TYPE_DEFAULT), granted);
    EXPECT_EQ(Getfacl(elsewhere), elsewhereBefore);
}

// A file system without ACLs (procfs here) refuses the grant with the
// system's error and keeps its permissions; so does a closed descriptor.
TEST_F(FolderGrantTest, WhatCannotHoldTheEntriesGivesTheSystemError) {
    const std::string self = "/proc/" + std::to_string(getpid());
    const std::string before = Getfacl(self);
    EXPECT_NE(Grant(self), 0);
    EXPECT_EQ(Getfacl(self), before);
    EXPECT_EQ(CFolderGrant(kGroup).AddTo(-1), EBADF);
}

} // namespace
} // namespace fitwell::testsupport
