// Access lists as values: entries, positions, the canonical order, merging, the
// mapping of access masks to POSIX permissions, and privileges.
#include "aclkit/acl.h"
#include "aclkit/ex.h"
#include "aclkit/priv.h"
#include "aclkit/rights.h"
#include "aclkit/testing/AclTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace aclkit {
namespace {

using testsupport::CodeThrownBy;

// Appends in order through AddAce with no position, so the list keeps exactly the given sequence.
acl ListOf(const std::vector<ace>& entries) {
    acl list;
    for (const ace& entry : entries)
        list.AddAce(entry);
    return list;
}

// Copies the entries out so whole lists can be compared with EXPECT_EQ.
std::vector<ace> EntriesOf(const acl& list) {
    return std::vector<ace>(list.begin(), list.end());
}

const sid kEveryone = sid::Everyone();
const sid kUsers = sid::Users();
// Identifiers of the form S-1-22-1-n and S-1-22-2-n are the user and group forms the Unix mapping
// tests read back.
const sid kRoot = sid::FromString("S-1-22-1-0");
const sid kStaff = sid::FromString("S-1-22-2-50");
// Two distinct object types, the second the first reversed, so object entries can differ only in
// this field.
const guid kObjectType = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const guid kOtherObjectType = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

TEST(AceTest, RankFollowsTheCanonicalTypeOrder) {
    const aceType inRankOrder[] = {
        aceType::accessDenied,          aceType::accessDeniedObject,  aceType::accessAllowed,
        aceType::accessAllowedCompound, aceType::accessAllowedObject, aceType::systemAudit,
        aceType::systemAlarm,           aceType::systemAuditObject,   aceType::systemAlarmObject};
    // Rank is expected to be the index in this table: accessDenied 0 up to systemAlarmObject 8.
    for (int rank = 0; rank < static_cast<int>(std::size(inRankOrder)); ++rank) {
        SCOPED_TRACE(rank);
        EXPECT_EQ(ace(inRankOrder[rank], 0, 0, kEveryone).GetRank(), rank);
    }
}

TEST(AceTest, RefusesUnknownTypesAndStrayObjectTypes) {
    // 9 is one past the nine types listed above and must be refused, as must an object type or
    // inherited object type on a non-object entry type.
    EXPECT_EQ(CodeThrownBy([] { ace(static_cast<aceType>(9), 0, 0, kEveryone); }), errInvalidAce);
    EXPECT_EQ(CodeThrownBy([] { ace(aceType::accessAllowed, 0, 0, kEveryone, kObjectType); }), errInvalidAce);
    EXPECT_EQ(CodeThrownBy([] { ace(aceType::accessDenied, 0, 0, kEveryone, std::nullopt, kObjectType); }),
              errInvalidAce);
    const ace objectEntry(aceType::accessAllowedObject, 0x13, 1, kEveryone, kObjectType, kOtherObjectType);
    EXPECT_TRUE(objectEntry.IsObjectAce());
    // With flags 0x13 the entry counts as inherited, and GetInheritanceFlags returns all of 0x13
    // unchanged.
    EXPECT_TRUE(objectEntry.IsInherited());
    EXPECT_EQ(objectEntry.GetInheritanceFlags(), 0x13);
}

TEST(AclTest, AddsAtPositionsAndRefusesPositionsPastTheEnd) {
    acl list;
    list.AddAce(ace(aceType::accessAllowed, 0, 1, kEveryone));
    list.AddAce(ace(aceType::accessAllowed, 0, 2, kEveryone), acl::kAtEnd);
    list.AddAce(ace(aceType::accessAllowed, 0, 3, kEveryone), 0);
    list.AddAce(ace(aceType::accessAllowed, 0, 4, kEveryone), 2);
    list.AddAce(ace(aceType::accessAllowed, 0, 5, kEveryone), 4);
    std::vector<std::uint32_t> masks;
    for (const ace& entry : list)
        masks.push_back(entry.GetMask());
    // Trace: [1]; 2 appended gives [1,2]; 3 at 0 gives [3,1,2]; 4 at 2 gives [3,1,4,2]; 5 at 4,
    // equal to the count, appends.
    EXPECT_EQ(masks, (std::vector<std::uint32_t>{3, 1, 4, 2, 5}));

    const ace extra(aceType::accessAllowed, 0, 6, kEveryone);
    // With five entries, 6 is past the end and -2 is neither a slot nor acl::kAtEnd; the failed
    // adds leave the count at 5.
    EXPECT_EQ(CodeThrownBy([&] { list.AddAce(extra, 6); }), errInvalidAceIndex);
    EXPECT_EQ(CodeThrownBy([&] { list.AddAce(extra, -2); }), errInvalidAceIndex);
    EXPECT_EQ(CodeThrownBy([&] { list.GetAce(5); }), errInvalidAceIndex);
    EXPECT_EQ(list.GetAceCount(), 5u);
}

// Every entry has its own key, so the canonical order is the only order.
std::vector<ace> CanonicalList() {
    // Within a type the sids run Everyone, Users, Root, Staff, matching the identifier order
    // S-1-1-0 < S-1-5-32-545 < S-1-22-1-0 < S-1-22-2-50.
    return {
        ace(aceType::accessDenied, 0, 1, kEveryone),
        ace(aceType::accessDenied, 0, 1, kRoot),
        ace(aceType::accessDeniedObject, 0, 1, kEveryone, kObjectType),
        ace(aceType::accessAllowed, 0, 1, kEveryone),
        ace(aceType::accessAllowed, 3, 1, kUsers),
        ace(aceType::accessAllowed, 0, 1, kRoot),
        ace(aceType::accessAllowed, 0, 1, kStaff),
        ace(aceType::accessAllowedCompound, 0, 1, kUsers),
        ace(aceType::accessAllowedObject, 0, 1, kUsers, kObjectType),
        ace(aceType::systemAudit, 0x40, 1, kEveryone),
        ace(aceType::systemAlarm, 0x80, 1, kEveryone),
        ace(aceType::systemAuditObject, 0x40, 1, kEveryone, kObjectType),
        ace(aceType::systemAlarmObject, 0x80, 1, kEveryone, std::nullopt, kObjectType),
        // Inherited entries follow all explicit ones, in the same order.
        ace(aceType::accessDenied, inheritedAce, 1, kUsers),
        ace(aceType::accessAllowed, inheritedAce | 3, 1, kEveryone),
        ace(aceType::accessAllowed, inheritedAce, 1, kStaff),
        ace(aceType::systemAudit, inheritedAce, 1, kEveryone),
    };
}

TEST(AclTest, CanonicalOrderOfShuffledLists) {
    const std::vector<ace> canonical = CanonicalList();
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        std::vector<ace> shuffled = canonical;
        // A fixed seed makes each of the 20 shuffles repeatable, so a failure can be reproduced
        // from the traced seed.
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(seed));
        acl list = ListOf(shuffled);
        // explicitFirst keeps every inherited entry behind every explicit one, whatever its rank.
        list.Canonicalize(inheritedOrder::explicitFirst);
        EXPECT_EQ(EntriesOf(list), canonical);
    }
}

TEST(AclTest, MixedOrderSortsInheritedEntriesByRankToo) {
    const ace grantedHere(aceType::accessAllowed, 0, 1, kUsers);
    const ace deniedByParent(aceType::accessDenied, inheritedAce, 1, kUsers);

    acl split = ListOf({grantedHere, deniedByParent});
    split.Canonicalize(inheritedOrder::explicitFirst);
    // Here the inherited denial stays behind the explicit grant even though denials rank first.
    EXPECT_EQ(EntriesOf(split), (std::vector<ace>{grantedHere, deniedByParent}));

    acl mixed = ListOf({grantedHere, deniedByParent});
    mixed.Canonicalize(inheritedOrder::mixed);
    // mixed sorts both kinds by rank together, so the inherited denial (rank 0) now leads the
    // explicit grant (rank 2).
    EXPECT_EQ(EntriesOf(mixed), (std::vector<ace>{deniedByParent, grantedHere}));
}

TEST(AclTest, CanonicalOrderKeepsEqualKeysInPlace) {
    const ace toFiles(aceType::accessAllowed, objectInherit | containerInherit, 1, kUsers);
    const ace here(aceType::accessAllowed, 0, 2, kUsers);
    const ace first(aceType::accessDenied, 0, 3, kUsers);
    acl list = ListOf({toFiles, here, first});
    list.Canonicalize(inheritedOrder::explicitFirst);
    // toFiles and here share type and identifier but differ in flags and mask; they keep their
    // input order, so the sort is stable and those fields are no key.
    EXPECT_EQ(EntriesOf(list), (std::vector<ace>{first, toFiles, here}));
}

// Only entries alike in type, flags, identifier and object type merge; each commented line differs
// from a neighbour in just that one field.
TEST(AclTest, MergesEntriesThatDifferOnlyInTheirMask) {
    acl list = ListOf({
        ace(aceType::accessAllowed, 3, 0xC003'0000, kUsers),
        ace(aceType::accessAllowed, 0, 0x8000'0000, kEveryone),
        ace(aceType::accessAllowed, 3, 0x2000'0000, kUsers),
        ace(aceType::accessAllowed, 0, 0x4000'0000, kUsers), // other flags
        ace(aceType::accessDenied, 3, 0x0001'0000, kUsers),  // other type
        ace(aceType::accessAllowed, 3, 0x0000'0001, kStaff), // other identifier
        ace(aceType::accessAllowedObject, 3, 0x10, kUsers, kObjectType),
        ace(aceType::accessAllowedObject, 3, 0x20, kUsers, kOtherObjectType), // other object type
        ace(aceType::accessAllowedObject, 3, 0x40, kUsers, kObjectType),
        ace(aceType::accessAllowed, 3, 0xC003'0000, kUsers),
    });
    list.MergeMasks();
    // The first kUsers entry takes 0xC003'0000 | 0x2000'0000 | 0xC003'0000 = 0xE003'0000 and stays
    // in its place; the object entries give 0x10 | 0x40 = 0x50, and every later duplicate is
    // dropped.
    EXPECT_EQ(EntriesOf(list), (std::vector<ace>{
                                   ace(aceType::accessAllowed, 3, 0xE003'0000, kUsers),
                                   ace(aceType::accessAllowed, 0, 0x8000'0000, kEveryone),
                                   ace(aceType::accessAllowed, 0, 0x4000'0000, kUsers),
                                   ace(aceType::accessDenied, 3, 0x0001'0000, kUsers),
                                   ace(aceType::accessAllowed, 3, 0x0000'0001, kStaff),
                                   ace(aceType::accessAllowedObject, 3, 0x50, kUsers, kObjectType),
                                   ace(aceType::accessAllowedObject, 3, 0x20, kUsers, kOtherObjectType),
                               }));
}

struct RightsCase {
    const char* name;
    std::uint32_t mask;
    objectKind kind;
    unsigned perms;
};

// Each RightsCase becomes one test, named by its name field through the lambda passed to the
// instantiation.
class RightsTest : public testing::TestWithParam<RightsCase> {};

TEST_P(RightsTest, MaskGivesPermissions) {
    EXPECT_EQ(rights::PermsFromMask(GetParam().mask, GetParam().kind), GetParam().perms);
}

// On a folder read also yields the execute bit (genericRead gives 5, not 4), while delete and
// read-control carry no POSIX permission.
INSTANTIATE_TEST_SUITE_P(Masks, RightsTest,
                         testing::Values(RightsCase{"UsersEntryOnFolder", 0xC003'0000, objectKind::directory, 7},
                                         RightsCase{"UsersEntryOnFile", 0xC003'0000, objectKind::file, 6},
                                         RightsCase{"GenericReadOnFolder", genericRead, objectKind::directory, 5},
                                         RightsCase{"GenericReadOnFile", genericRead, objectKind::file, 4},
                                         RightsCase{"GenericWrite", genericWrite, objectKind::file, 2},
                                         RightsCase{"GenericExecute", genericExecute, objectKind::file, 1},
                                         RightsCase{"GenericAll", genericAll, objectKind::directory, 7},
                                         RightsCase{"ListOnly", fileReadData, objectKind::directory, 4},
                                         RightsCase{"AddSubFolder", fileAppendData, objectKind::directory, 2},
                                         RightsCase{"Traverse", fileExecute, objectKind::directory, 1},
                                         RightsCase{"DeleteAndReadControlAlone", deleteAccess | readControl,
                                                    objectKind::directory, 0}),
                         [](const testing::TestParamInfo<RightsCase>& param) { return param.param.name; });

// Checks MaskFromPerms followed by PermsFromMask for all eight permission sets of files and
// folders; only this direction has to give back its input.
TEST(RightsTest, EveryPermissionSetSurvivesTheWayThroughAMask) {
    for (objectKind kind : {objectKind::file, objectKind::directory}) {
        for (unsigned perms = 0; perms <= 7; ++perms) {
            SCOPED_TRACE(testing::Message() << (kind == objectKind::file ? "file " : "folder ") << perms);
            EXPECT_EQ(rights::PermsFromMask(rights::MaskFromPerms(perms, kind), kind), perms);
        }
    }
    // On a folder, rwx needs only genericRead | genericWrite, since read already brings execute
    // there.
    EXPECT_EQ(rights::MaskFromPerms(7, objectKind::directory), genericRead | genericWrite);
}

// Assumes SeSecurityPrivilege starts disabled; an unknown name is refused with errInvalidPriv.
TEST(PrivTest, EnablesAndRestoresKnownPrivileges) {
    EXPECT_EQ(CodeThrownBy([] { priv("SeShutdownOfEverything"); }), errInvalidPriv);
    priv security("SeSecurityPrivilege");
    EXPECT_FALSE(security.IsEnabled());
    security.Enable();
    // The second Enable must not change what Restore goes back to: a single Restore still leaves
    // the privilege disabled.
    security.Enable();
    EXPECT_TRUE(security.IsEnabled());
    security.Restore();
    EXPECT_FALSE(security.IsEnabled());
}

} // namespace
} // namespace aclkit
