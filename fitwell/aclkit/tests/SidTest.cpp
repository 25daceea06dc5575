// Security identifiers as values: their text forms, their limits, their order,
// the Unix identities they stand for, and the error codes they fail with.
#include "aclkit/ex.h"
#include "aclkit/sid.h"
#include "aclkit/testing/AclTestSupport.h"
#include "aclkit/unixidentity.h"

#include <gtest/gtest.h>

#include <grp.h>

#include <ostream>
#include <string>

namespace aclkit {
namespace {

using testsupport::CodeThrownBy;

// One text form of an identifier, with the parts FromString must find and the normalised text
// ToString must write.
struct TextCase {
    const char* text;
    std::uint64_t authority;
    std::vector<std::uint32_t> subAuthorities;
    const char* written; // the text ToString gives back
};

// Lets googletest show a failing case by its input text instead of by its raw bytes.
void PrintTo(const TextCase& test, std::ostream* out) {
    *out << test.text;
}

class SidTextTest : public testing::TestWithParam<TextCase> {};

// Every case must parse, give the listed parts and round-trip through ToString and FromString to
// an equal identifier.
TEST_P(SidTextTest, ParsesAndWritesBack) {
    const TextCase& test = GetParam();
    const sid parsed = sid::FromString(test.text);
    EXPECT_EQ(parsed.GetAuthority(), test.authority);
    ASSERT_EQ(parsed.GetSubAuthorityCount(), test.subAuthorities.size());
    for (std::size_t index = 0; index < test.subAuthorities.size(); ++index)
        EXPECT_EQ(parsed.GetSubAuthority(index), test.subAuthorities[index]);
    EXPECT_EQ(parsed.ToString(), test.written);
    // The second parse must equal the first even where the text changed, as with lower case "s" or
    // a hex authority.
    EXPECT_EQ(sid::FromString(parsed.ToString()), parsed);
}

// Hex input below 2^32 ("0x000000000005") is written back in decimal; 4294967296, given in
// decimal, is written in hex; fifteen sub-authorities is the most allowed.
INSTANTIATE_TEST_SUITE_P(
    TextForms, SidTextTest,
    testing::Values(TextCase{"S-1-5-32-545", 5, {32, 545}, "S-1-5-32-545"}, TextCase{"S-1-1-0", 1, {0}, "S-1-1-0"},
                    TextCase{"s-1-22-1-1000", 22, {1, 1000}, "S-1-22-1-1000"}, TextCase{"S-1-5", 5, {}, "S-1-5"},
                    TextCase{"S-1-22-2-4294967295", 22, {2, 4294967295u}, "S-1-22-2-4294967295"},
                    TextCase{"S-1-0x000000000005-18", 5, {18}, "S-1-5-18"},
                    TextCase{"S-1-0xFFFFFFFFFFFF-1", 0xFFFFFFFFFFFFull, {1}, "S-1-0xFFFFFFFFFFFF-1"},
                    TextCase{"S-1-4294967296", 4294967296ull, {}, "S-1-0x000100000000"},
                    TextCase{"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15",
                             5,
                             {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                             "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15"}));

// Each malformed text fails with errInvalidSid; only a sixteenth sub-authority gives
// errTooManySubAuths, since it parses but cannot be added.
TEST(SidTest, RefusesTextThatIsNoIdentifier) {
    const struct {
        const char* text;
        errcode expected;
    } cases[] = {
        {"", errInvalidSid},
        {"S-1", errInvalidSid},
        {"S-1-", errInvalidSid},
        {"S-2-5-32", errInvalidSid},
        {"X-1-5-32", errInvalidSid},
        {"S-1-5-", errInvalidSid},
        {"S-1-5--32", errInvalidSid},
        {"S-1-5-32-545x", errInvalidSid},
        {"S-1-5- 32", errInvalidSid},
        {"S-1-5-+32", errInvalidSid},
        {"S-1-5-4294967296", errInvalidSid},      // sub-authority above 32 bits
        {"S-1-281474976710656-1", errInvalidSid}, // authority above 48 bits
        {"S-1-0x1000000000000-1", errInvalidSid},
        {"S-1-99999999999999999999999-1", errInvalidSid},
        {"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16", errTooManySubAuths},
    };
    // SCOPED_TRACE adds the input to any failure, as the empty string's case would otherwise be
    // hard to spot.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(CodeThrownBy([&] { sid::FromString(test.text); }), test.expected);
    }
}

// With one sub-authority, index 1 is already past the end.
TEST(SidTest, SubAuthorityLimitsThrowTheirCodes) {
    sid identifier(5, {32});
    EXPECT_EQ(CodeThrownBy([&] { identifier.GetSubAuthority(1); }), errInvalidSubAuthIndex);
    // Adds 14 more to the one from the constructor, reaching exactly kMaxSubAuthorities.
    for (std::uint32_t value = 1; value < sid::kMaxSubAuthorities; ++value)
        identifier.AddSubAuthority(value);
    EXPECT_EQ(identifier.GetSubAuthorityCount(), sid::kMaxSubAuthorities);
    EXPECT_EQ(CodeThrownBy([&] { identifier.AddSubAuthority(99); }), errTooManySubAuths);
    // kMaxAuthority + 1 is the smallest authority over 48 bits.
    EXPECT_EQ(CodeThrownBy([] { sid(sid::kMaxAuthority + 1, {}); }), errInvalidSid);
}

// The identifiers are listed in ascending order, and each must compare less than the next; a
// shorter list that is a prefix comes first, as S-1-5 before S-1-5-18.
TEST(SidTest, OrdersByAuthorityThenSubAuthorities) {
    const char* const ascending[] = {"S-1-0",      "S-1-1-0",       "S-1-3-0",      "S-1-3-1",
                                     "S-1-5",      "S-1-5-18",      "S-1-5-32-544", "S-1-5-32-545",
                                     "S-1-22-1-0", "S-1-22-1-1000", "S-1-22-2-0"};
    for (std::size_t index = 1; index < std::size(ascending); ++index) {
        SCOPED_TRACE(ascending[index]);
        EXPECT_LT(sid::FromString(ascending[index - 1]), sid::FromString(ascending[index]));
    }
    EXPECT_EQ(sid::Users(), sid::FromString("S-1-5-32-545"));
    EXPECT_EQ(sid::Everyone(), sid::FromString("S-1-1-0"));
}

// Returns gid -1 when the group is missing; the caller decides whether to skip.
gid_t UsersGroupOrSkip() {
    const struct group* users = getgrnam("users");
    return users != nullptr ? users->gr_gid : static_cast<gid_t>(-1);
}

TEST(UnixIdentityTest, MapsIdentifiersBothWays) {
    const gid_t usersGid = UsersGroupOrSkip();
    if (usersGid == static_cast<gid_t>(-1))
        GTEST_SKIP() << "this system has no group \"users\"";
    // Picks a gid other than that of "users", so that the group it maps back to is an ordinary
    // S-1-22-2 identifier.
    const gid_t otherGid = usersGid == 4242 ? 4243 : 4242;
    const struct {
        const char* text;
        unixidentity identity;
        const char* backAs; // the identifier the identity maps back to
    } cases[] = {
        {"S-1-22-1-0", unixidentity::User(0), "S-1-22-1-0"},
        {"S-1-22-1-1000", unixidentity::User(1000), "S-1-22-1-1000"},
        {"S-1-22-2-4242", unixidentity::Group(4242), nullptr},
        {"S-1-5-32-545", unixidentity::Group(usersGid), "S-1-5-32-545"},
        {"S-1-1-0", unixidentity::Everyone(), "S-1-1-0"},
        {"S-1-3-0", unixidentity::CreatorOwner(), "S-1-3-0"},
        {"S-1-3-1", unixidentity::CreatorGroup(), "S-1-3-1"},
    };
    // Each case must map to the listed identity and, where backAs is set, back to that text.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        const unixidentity identity = unixidentity::FromSid(sid::FromString(test.text));
        EXPECT_EQ(identity, test.identity);
        // S-1-22-2-4242 has no backAs: if "users" has gid 4242 it maps back to S-1-5-32-545, so
        // the expected text depends on the system.
        if (test.backAs != nullptr) {
            EXPECT_EQ(identity.ToSid().ToString(), test.backAs);
        }
    }
    // The group "users" is always written as the built-in Users identifier.
    const std::string usersByGid = "S-1-22-2-" + std::to_string(usersGid);
    // S-1-22-2 with the gid of "users" is folded into the built-in Users identifier on the way
    // back.
    EXPECT_EQ(unixidentity::FromSid(sid::FromString(usersByGid)).ToSid(), sid::Users());
    EXPECT_EQ(unixidentity::Group(otherGid).ToSid().ToString(), "S-1-22-2-" + std::to_string(otherGid));
}

TEST(UnixIdentityTest, RefusesIdentifiersWithoutUnixForm) {
    for (const char* text : {"S-1-5-18", "S-1-5-32-544", "S-1-22-3-5", "S-1-22-1", "S-1-22-1-5-6", "S-1-0"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(CodeThrownBy([&] { unixidentity::FromSid(sid::FromString(text)); }), errInvalidSid);
    }
}

TEST(ExTest, CarriesCodeNameErrorAndPlace) {
    // The exception is expected to report as its line the line on which it is constructed, the one
    // after this.
    const unsigned line = __LINE__ + 1;
    const ex error(errUnreadableSD, 13, "cannot read");
    EXPECT_EQ(error.GetErr(), errUnreadableSD);
    EXPECT_STREQ(error.GetErrName(), "errUnreadableSD");
    EXPECT_EQ(error.GetErrWin32(), 13);
    EXPECT_EQ(error.GetMsg(), "cannot read");
    EXPECT_STREQ(error.what(), "cannot read");
    EXPECT_EQ(error.GetLine(), line);
    // Only the file name is checked, as the recorded path can differ between builds.
    EXPECT_NE(std::string(error.GetFile()).find("SidTest.cpp"), std::string::npos);
}

// Each error code must keep its number and have the matching name in ErrorName's table.
TEST(ExTest, NamesTableFollowsTheNumbers) {
    const struct {
        errcode code;
        int number;
        const char* name;
    } cases[] = {{errNone, 0, "errNone"},
                 {errBadHopIndex, 1, "errBadHopIndex"},
                 {errInvalidSid, 3, "errInvalidSid"},
                 {errInvalidAceIndex, 9, "errInvalidAceIndex"},
                 {errInvalidPriv, 15, "errInvalidPriv"},
                 {errUnreadableSD, 16, "errUnreadableSD"},
                 {errUnwritableSD, 17, "errUnwritableSD"},
                 {errNetApi32, 22, "errNetApi32"},
                 {errMaxError, 23, "errMaxError"}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(static_cast<int>(test.code), test.number);
        EXPECT_STREQ(ErrorName(test.code), test.name);
    }
    // Numbers outside the table, above or below it, are named "errMaxError".
    EXPECT_STREQ(ErrorName(99), "errMaxError");
    EXPECT_STREQ(ErrorName(-1), "errMaxError");
}

} // namespace
} // namespace aclkit
