// Security descriptors of real folders in a temporary directory, written as
// POSIX access lists and read back with libacl and getfacl.
#include "aclkit/ex.h"
#include "aclkit/filesecurity.h"
#include "aclkit/rights.h"
#include "aclkit/testing/AclTestSupport.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <string>

namespace aclkit {
namespace {

// Covers owner, group, DACL and SACL (0x1 | 0x2 | 0x4 | 0x8) plus both protected flags
// (0x4000'0000 | 0x8000'0000).
constexpr std::uint32_t kReadEverything = 0xC000'000F;

using testsupport::CodeThrownBy;
using testsupport::Getfacl;
using testsupport::LibaclText;
using testsupport::Setfacl;

// Each test gets its own folder "Quorva" with mode 0750 inside a fresh temporary directory; tests
// skip where the file system lacks POSIX lists.
class FileSecurityTest : public testing::Test {
protected:
    void SetUp() override {
        m_folder = m_root.Path() + "/Quorva";
        ASSERT_EQ(mkdir(m_folder.c_str(), 0700), 0);
        // mkdir's mode is cut by the umask, so chmod sets the exact 0750 that the expected texts
        // below assume.
        ASSERT_EQ(chmod(m_folder.c_str(), 0750), 0);
        // The probe leaves the folder's list unchanged, so tests start from plain 0750
        // permissions.
        if (const std::optional<std::string> reason = testsupport::MissingAclSupport(m_folder))
            GTEST_SKIP() << *reason;
        const struct group* users = getgrnam("users");
        // An empty string marks a system without the group; SkipWithoutUsersGroup tests for it.
        m_usersGid = users != nullptr ? std::to_string(users->gr_gid) : "";
    }

    // Must be called at the top of a test body: GTEST_SKIP here only returns from this helper, so
    // a test that goes on would still run.
    void SkipWithoutUsersGroup() {
        if (m_usersGid.empty())
            GTEST_SKIP() << "this system has no group \"users\"";
    }

    // Writes a descriptor that holds nothing but the DACL, so no other list or owner comes from an
    // earlier read.
    void WriteDacl(const std::string& path, const acl& dacl) {
        sd descriptor;
        descriptor.SetDacl(dacl);
        SetFileSecurity(path, daclSecurityInformation, descriptor);
    }

    qvtest::TemporaryFolder m_root;
    std::string m_folder;
    std::string m_usersGid;
};

TEST_F(FileSecurityTest, ReadsAPlainFolderAsOwnerGroupAndEveryone) {
    struct stat status {};
    ASSERT_EQ(stat(m_folder.c_str(), &status), 0);
    // Read from a folder with mode 0750 and no extra entries.
    const sd descriptor = GetFileSecurity(m_folder, kReadEverything);

    ASSERT_TRUE(descriptor.GetOwner());
    EXPECT_EQ(descriptor.GetOwner()->ToString(), "S-1-22-1-" + std::to_string(status.st_uid));
    ASSERT_TRUE(descriptor.GetGroup());
    // Both lists are reported present even though the SACL read back is empty.
    EXPECT_EQ(descriptor.GetControl() & (daclPresent | saclPresent), daclPresent | saclPresent);
    EXPECT_TRUE(descriptor.GetSacl().IsEmpty());

    const acl& dacl = descriptor.GetDacl();
    ASSERT_EQ(dacl.GetAceCount(), 3u);
    // Owner rwx maps to genericRead | genericWrite, group r-x to genericRead and other --- to an
    // Everyone entry with mask 0.
    EXPECT_EQ(dacl.GetAce(0), ace(aceType::accessAllowed, 0, genericRead | genericWrite, *descriptor.GetOwner()));
    EXPECT_EQ(dacl.GetAce(1), ace(aceType::accessAllowed, 0, genericRead, *descriptor.GetGroup()));
    EXPECT_EQ(dacl.GetAce(2), ace(aceType::accessAllowed, 0, 0, sid::Everyone()));
}

// A flags-3 entry on a folder must show up both in the access list and in the default list that
// new children inherit.
TEST_F(FileSecurityTest, UsersEntryBecomesAccessAndDefaultEntries) {
    SkipWithoutUsersGroup();
    sd descriptor = GetFileSecurity(m_folder, kReadEverything);
    descriptor.GetDacl().AddAce(ace(aceType::accessAllowed, 3, 0xC003'0000, sid::Users()));
    SetFileSecurity(m_folder, daclSecurityInformation, descriptor);

    const std::string users = m_usersGid;
    // The named group gets rwx, and the mask is set to rwx so that the entry takes effect.
    EXPECT_EQ(LibaclText(m_folder, ACL_TYPE_ACCESS),
              "user::rwx,group::r-x,group:" + users + ":rwx,mask::rwx,other::---");
    EXPECT_EQ(LibaclText(m_folder, ACL_TYPE_DEFAULT),
              "user::rwx,group::r-x,group:" + users + ":rwx,mask::rwx,other::---");
    // getfacl prints the access list, then the default list with "default:" prefixes, then a blank
    // line.
    EXPECT_EQ(Getfacl(m_folder), "user::rwx\ngroup::r-x\ngroup:" + users +
                                     ":rwx\nmask::rwx\nother::---\n"
                                     "default:user::rwx\ndefault:group::r-x\ndefault:group:" +
                                     users +
                                     ":rwx\n"
                                     "default:mask::rwx\ndefault:other::---\n\n");

    // Read back, the two POSIX entries are again the one inherited entry.
    const acl dacl = GetFileSecurity(m_folder, daclSecurityInformation).GetDacl();
    // Counts the Users entries, because two separate entries would also carry the right masks.
    int usersEntries = 0;
    for (const ace& entry : dacl) {
        if (entry.GetSid() != sid::Users())
            continue;
        ++usersEntries;
        EXPECT_EQ(entry.GetFlags(), 3);
        EXPECT_EQ(entry.GetMask(), genericRead | genericWrite);
    }
    EXPECT_EQ(usersEntries, 1);
}

// Named entries that differ between the access and default lists must survive a read and an
// unchanged write.
TEST_F(FileSecurityTest, ReadingAndWritingBackKeepsTheLists) {
    Setfacl("-m u::rwx,u:4321:r-x,g::r-x,g:4322:r--,o::--x", m_folder);
    Setfacl("-d -m u::rwx,u:4321:rwx,g::---,g:4322:r--,o::r--", m_folder);
    const std::string before = Getfacl(m_folder);

    const sd descriptor = GetFileSecurity(m_folder, kReadEverything);
    // Writes back the very descriptor just read; getfacl's text must then be identical.
    SetFileSecurity(m_folder, daclSecurityInformation, descriptor);
    EXPECT_EQ(Getfacl(m_folder), before);

    const acl& dacl = descriptor.GetDacl();
    const auto has = [&dacl](const ace& wanted) {
        return std::find(dacl.begin(), dacl.end(), wanted) != dacl.end();
    };
    const sid user4321 = sid::FromString("S-1-22-1-4321");
    const sid group4322 = sid::FromString("S-1-22-2-4322");
    // Access u:4321:r-x alone gives an explicit entry; default u:4321:rwx gives a separate entry
    // with flags 0x0B.
    EXPECT_TRUE(has(ace(aceType::accessAllowed, 0, genericRead, user4321)));
    EXPECT_TRUE(has(ace(aceType::accessAllowed, 0x0B, genericRead | genericWrite, user4321)));
    // g:4322:r-- appears in both lists with the same rights, so it comes back as a single flags-3
    // entry.
    EXPECT_TRUE(has(ace(aceType::accessAllowed, 3, fileReadData, group4322)));
    // The default owner and group entries come back as Creator Owner and Creator Group, the
    // group's entry with mask 0 for "---".
    EXPECT_TRUE(has(ace(aceType::accessAllowed, 0x0B, genericRead | genericWrite, sid::CreatorOwner())));
    EXPECT_TRUE(has(ace(aceType::accessAllowed, 0x0B, 0, sid::CreatorGroup())));
    // other has --x in the access list but r-- in the default list, so Everyone gets one entry for
    // each.
    EXPECT_TRUE(has(ace(aceType::accessAllowed, 0, genericExecute, sid::Everyone())));
    EXPECT_TRUE(has(ace(aceType::accessAllowed, 0x0B, fileReadData, sid::Everyone())));
}

// An open folder is read and written as the folder that was opened, access
// and default list alike, even when its name now leads somewhere else.
TEST_F(FileSecurityTest, AnOpenFolderIsChangedWhereverItsNameNowLeads) {
    // The descriptor is opened before the rename, so the later calls act on this folder whatever
    // its old name points to.
    const int folder = open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const std::string moved = m_root.Path() + "/moved";
    const std::string elsewhere = m_root.Path() + "/elsewhere";
    ASSERT_EQ(rename(m_folder.c_str(), moved.c_str()), 0);
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0750), 0);
    // The old name now leads to another folder through a symlink; a call that followed names would
    // change "elsewhere".
    ASSERT_EQ(symlink(elsewhere.c_str(), m_folder.c_str()), 0);
    const std::string elsewhereBefore = Getfacl(elsewhere);

    // The descriptor-taking overloads of GetFileSecurity and SetFileSecurity act on the open
    // folder.
    sd descriptor = GetFileSecurity(folder, kReadEverything);
    descriptor.GetDacl().AddAce(ace(aceType::accessAllowed, 3, genericRead, sid::FromString("S-1-22-1-4321")));
    SetFileSecurity(folder, daclSecurityInformation, descriptor);
    close(folder);

    // The flags-3 genericRead entry becomes user:4321:r-x in both lists of the moved folder.
    EXPECT_EQ(LibaclText(moved, ACL_TYPE_ACCESS), "user::rwx,user:4321:r-x,group::r-x,mask::r-x,other::---");
    EXPECT_EQ(LibaclText(moved, ACL_TYPE_DEFAULT), "user::rwx,user:4321:r-x,group::r-x,mask::r-x,other::---");
    // The folder the symlink leads to must keep its lists untouched.
    EXPECT_EQ(Getfacl(elsewhere), elsewhereBefore);
}

// The mask r-x holds back the w from u:4321:rwx and from g::rwx.
TEST_F(FileSecurityTest, MaskedRightsAreReadAsTheyTakeEffect) {
    Setfacl("-m u:4321:rwx,g::rwx,m::r-x", m_folder);
    const acl dacl = GetFileSecurity(m_folder, daclSecurityInformation).GetDacl();
    // The entry for 4321 is read with its effective rights r-x (genericRead), not the rwx stored
    // in the list.
    EXPECT_NE(std::find(dacl.begin(), dacl.end(),
                        ace(aceType::accessAllowed, 0, genericRead, sid::FromString("S-1-22-1-4321"))),
              dacl.end());
    // Writing the list back recomputes the mask; nobody gains what the old
    // mask held back.
    WriteDacl(m_folder, dacl);
    // The recomputed mask is the union of the rights written, r-x, so no entry regains w.
    EXPECT_EQ(LibaclText(m_folder, ACL_TYPE_ACCESS), "user::rwx,user:4321:r-x,group::r-x,mask::r-x,other::---");
}

// A DACL with only an Everyone entry: owner and group are not named in it.
TEST_F(FileSecurityTest, LeftOutBaseEntriesKeepTheirRightsAndDefaultsGo) {
    // Adds a named user to the access list and to the default list.
    Setfacl("-m u:4321:rwx -d -m u:4321:rwx", m_folder);
    acl onlyEveryone;
    onlyEveryone.AddAce(ace(aceType::accessAllowed, 0, genericExecute, sid::Everyone()));
    WriteDacl(m_folder, onlyEveryone);
    // Owner and group keep rwx and r-x, other becomes --x, and the named entry, the mask and the
    // whole default list are gone.
    EXPECT_EQ(Getfacl(m_folder), "user::rwx\ngroup::r-x\nother::--x\n\n");
}

// Files have no default list, so inheritance flags on a file's entry can only affect its access
// list.
TEST_F(FileSecurityTest, InheritedEntriesOnAFileGrantOnlyTheFile) {
    SkipWithoutUsersGroup();
    const std::string file = m_folder + "/notes.txt";
    // The stream is a temporary, so the file is closed before chmod.
    std::ofstream(file) << "notes";
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    sd descriptor = GetFileSecurity(file, kReadEverything);
    descriptor.GetDacl().AddAce(ace(aceType::accessAllowed, 3, 0xC003'0000, sid::Users()));
    SetFileSecurity(file, daclSecurityInformation, descriptor);
    // 0xC003'0000 maps to 6 on a file, so the users group gets rw- and no default entries appear.
    EXPECT_EQ(Getfacl(file), "user::rw-\ngroup::r--\ngroup:" + m_usersGid + ":rw-\nmask::rw-\nother::---\n\n");
}

// Each case adds one entry that POSIX lists cannot hold; the write must throw the listed code and
// leave the folder as it was.
TEST_F(FileSecurityTest, RefusesWhatPosixListsCannotSayAndChangesNothing) {
    Setfacl("-m u:4321:r-x", m_folder);
    const std::string before = Getfacl(m_folder);
    // A value-initialised object type; only the fact that it is an object entry matters here.
    const guid objectType{};
    const struct {
        const char* name;
        ace entry;
        errcode expected;
    } cases[] = {
        {"object entry", ace(aceType::accessAllowedObject, 0, 1, sid::Everyone(), objectType), errInvalidAcl},
        {"denial", ace(aceType::accessDenied, 0, genericWrite, sid::Everyone()), errInvalidAce},
        {"audit in the DACL", ace(aceType::systemAudit, 0, genericWrite, sid::Everyone()), errInvalidAce},
        {"files only", ace(aceType::accessAllowed, objectInherit, genericRead, sid::Everyone()), errInvalidAce},
        {"folders only", ace(aceType::accessAllowed, containerInherit, genericRead, sid::Everyone()), errInvalidAce},
        {"one level down", ace(aceType::accessAllowed, 3 | noPropagateInherit, genericRead, sid::Everyone()),
         errInvalidAce},
        {"local system", ace(aceType::accessAllowed, 0, genericRead, sid::FromString("S-1-5-18")), errInvalidSid},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        sd descriptor = GetFileSecurity(m_folder, kReadEverything);
        descriptor.GetDacl().AddAce(test.entry);
        EXPECT_EQ(CodeThrownBy([&] { SetFileSecurity(m_folder, daclSecurityInformation, descriptor); }), test.expected);
        // Compared after every case, so a partial write would show even when the right code was
        // thrown.
        EXPECT_EQ(Getfacl(m_folder), before);
    }

    sd withAudit = GetFileSecurity(m_folder, kReadEverything);
    acl sacl;
    sacl.AddAce(ace(aceType::systemAudit, failedAccess, genericWrite, sid::Everyone()));
    withAudit.SetSacl(sacl);
    // A SACL with entries is refused with EOPNOTSUPP, and the DACL written with it in the same
    // call must not be applied.
    try {
        SetFileSecurity(m_folder, daclSecurityInformation | saclSecurityInformation, withAudit);
        ADD_FAILURE() << "a SACL with entries was written";
    } catch (const ex& error) {
        EXPECT_EQ(error.GetErr(), errUnwritableSD);
        EXPECT_EQ(error.GetErrWin32(), EOPNOTSUPP);
    }
    EXPECT_EQ(Getfacl(m_folder), before);
}

TEST_F(FileSecurityTest, MissingFileIsUnreadableWithTheSystemError) {
    try {
        GetFileSecurity(m_root.Path() + "/missing", kReadEverything);
        ADD_FAILURE() << "a missing file was read";
    } catch (const ex& error) {
        EXPECT_EQ(error.GetErr(), errUnreadableSD);
        // The system errno is carried in the slot GetErrWin32 reads.
        EXPECT_EQ(error.GetErrWin32(), ENOENT);
        EXPECT_EQ(error.GetMsg(), "aclkit::GetFileSecurity(): cannot read SD, see ex::GetErrWin32()");
    }
    sd descriptor;
    // Writing to a missing path fails with the read error code.
    EXPECT_EQ(CodeThrownBy([&] { SetFileSecurity(m_root.Path() + "/missing", daclSecurityInformation, descriptor); }),
              errUnreadableSD);
}

// Owner S-1-22-1-4321 and group S-1-22-2-4322 must become uid 4321 and gid 4322.
TEST_F(FileSecurityTest, WritesOwnerAndGroup) {
    // Only root may give a file away, so the test skips for other users.
    if (geteuid() != 0)
        GTEST_SKIP() << "changing the owner of a file needs root";
    sd descriptor;
    descriptor.SetOwner(sid::FromString("S-1-22-1-4321"));
    descriptor.SetGroup(sid::FromString("S-1-22-2-4322"));
    SetFileSecurity(m_folder, ownerSecurityInformation | groupSecurityInformation, descriptor);
    struct stat status {};
    ASSERT_EQ(stat(m_folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 4321u);
    EXPECT_EQ(status.st_gid, 4322u);

    descriptor.SetOwner(sid::Everyone());
    // Everyone has no uid, so it cannot be an owner and is refused with errInvalidSid.
    EXPECT_EQ(CodeThrownBy([&] { SetFileSecurity(m_folder, ownerSecurityInformation, descriptor); }), errInvalidSid);
    // An empty descriptor has no group, so asking to write the group is refused with errInvalidSD.
    EXPECT_EQ(CodeThrownBy([&] { SetFileSecurity(m_folder, groupSecurityInformation, sd()); }), errInvalidSD);
}

} // namespace
} // namespace aclkit
