// The documents of the web update as the server sends them: version numbers,
// the version document's entry selection, manifests, addresses and the names
// a manifest may write, the revocation list and the update state kept between runs.
#include "engine/update/Manifest.h"
#include "engine/update/ManifestTrust.h"
#include "engine/update/RevocationList.h"
#include "engine/update/UpdateFileName.h"
#include "engine/update/UpdateState.h"
#include "engine/update/UtcTime.h"
#include "engine/update/VersionDocument.h"
#include "engine/update/VersionNumber.h"
#include "utils/http/WebAddress.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Each case gives entry, engine and the expected IsLower. "2-0-0-5" gives 2,0,0,5 against 2,0,1,0;
// they first differ at the third place, 0 < 1, so true. "" gives no parts and no common place, so
// false. "18446744073709551615.1" is exactly the uint64 maximum and "99999999999999999999.2"
// saturates to it, so the first places tie and 1 < 2 decides.
TEST(VersionNumber, ComparesNumberByNumberNeverAsText) {
    struct Case {
        const char* entry;
        const char* engine;
        bool lower;
    } cases[] = {
        {"2.0.0.5", "2.0.1.0", true},
        {"2.1.0.0", "2.0.1.7", false},
        {"2.0.1.7", "2.0.1.7", false},
        {"9.0.0.0", "10.0.0.0", true}, // as text "9" sorts after "1"
        {"10.0.0.0", "9.0.0.0", false},
        {"2.0", "2.0.1", false}, // ran out before a difference
        {"2.0.1", "2.0", false},
        {"2-0-0-5", "2.0.1.0", true}, // any single non-digit separates
        {"", "2.0.1.0", false},
        {"99999999999999999999999.0", "3.0", false}, // saturates rather than wrapping round to a small number
        {"3.0", "99999999999999999999999.0", true},
        {"18446744073709551615.1", "99999999999999999999.2", true}, // both saturate to the same first number
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.entry) + " against " + test.engine);
        EXPECT_EQ(VersionNumber::IsLower(test.entry, test.engine), test.lower);
    }
}

// Writes one version element with policy and url fields, which VersionDocument passes over.
// interval is always 24, and an entry without a manifest gets an empty manifest element.
std::string entry(const char* number, const char* policy, const char* url = "", const char* manifest = "") {
    return std::string("<version><number>") + number + "</number><policy>" + policy + "</policy><url>" + url +
           "</url><interval>24</interval><manifest>" + manifest + "</manifest></version>";
}

// Fed in small pieces, as a document arrives.
void feed(VersionDocument& document, const std::string& text) {
    // Seven-byte pieces cut names and text across writes, so element text must be gathered over
    // several CharacterData calls before EndElement reads it.
    for (size_t at = 0; at < text.size(); at += 7)
        ASSERT_TRUE(document.write(text.data() + at, std::min<size_t>(7, text.size() - at), false));
    // The final piece with last set ends the parse. An empty piece can never pass kLargest, so its
    // answer is not asserted.
    document.write(nullptr, 0, true);
}

// The entry of the running version names its manifest; the policy and page an
// entry may still carry for older programs are passed over.
TEST(VersionDocument, SelectsTheRunningVersionsEntry) {
    struct Case {
        const char* name;
        std::string document;
        const char* engine;
        const char* selected; // "" when nothing is selected
        const char* manifest;
    } cases[] = {
        {"ExactMatchWinsOverANewerOne",
         entry("2.1.0.0", "optional", "new.html") + entry("2.0.1.7", "current", "", "m.xml"), "2.0.1.7", "2.0.1.7",
         "m.xml"},
        {"WithoutAMatchTheFirstLowerOneIsSelected",
         entry("2.1.0.0", "forced", "new.html") + entry("2.0.0.5", "forced", "", "a.xml") + entry("1.0.0.0", "current"),
         "2.0.1.0", "2.0.0.5", "a.xml"},
        {"ALaterExactMatchReplacesALowerOne", entry("2.0.0.5", "optional") + entry("2.0.1.0", "current", "", "b.xml"),
         "2.0.1.0", "2.0.1.0", "b.xml"},
        {"NumbersAreComparedAsNumbers", entry("11.0", "optional") + entry("9.5", "forced", "", "c.xml"), "10.0", "9.5",
         "c.xml"},
        {"OnlyNewerEntriesSelectNothing", entry("3.0", "forced") + entry("2.5", "optional"), "2.0", "", ""},
        {"AFaultKeepsTheEntriesBeforeIt",
         "<versions>" + entry("2.0", "optional", "", "d.xml") + "<version><number>1.0</oops>", "2.0", "2.0", "d.xml"},
    };
    // In NumbersAreComparedAsNumbers, 9.5 is lower than 10.0 as numbers although "9" sorts after
    // "1" as text, while 11.0 is higher and skipped.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        VersionDocument document(test.engine);
        // feed adds the XML declaration and an outer versions element. In
        // AFaultKeepsTheEntriesBeforeIt the case's own versions element nests inside it, and the
        // mismatched </oops> comes after the 2.0 entry was already selected.
        feed(document, "<?xml version=\"1.0\"?><versions>" + test.document + "</versions>");
        EXPECT_EQ(document.Selected().number, test.selected);
        // HasSelection must agree with whether an expected number was given.
        EXPECT_EQ(document.HasSelection(), *test.selected != '\0');
        EXPECT_EQ(document.Selected().manifest, test.manifest);
    }
}

TEST(VersionDocument, AnEndlessDocumentIsRefused) {
    VersionDocument document("2.0");
    // With 64 KiB pieces, 16 fill kLargest exactly: write accepts 16 and refuses the 17th, since
    // 65536 is more than the 0 bytes left. taken ends at 1048576.
    const std::string piece(64 * 1024, ' ');
    size_t taken = 0;
    while (document.write(piece.data(), piece.size(), false))
        taken += piece.size();
    EXPECT_LE(taken, VersionDocument::kLargest);
}

TEST(Manifest, KeepsItsFieldsAndFilesInOrderWithAddressesResolvedAgainstItsOwn) {
    // The constructor gets the manifest's own address, the base for its file addresses.
    Manifest manifest("http://127.0.0.1:8602/update/v2/manifest.xml");
    EXPECT_EQ(manifest.Parse("<manifest><version>1767225600</version><expires>2026-02-01T00:00:00Z</expires>"
                             "<origin> http://127.0.0.1:8602/update/version.xml\n</origin><notes>passed over</notes>"
                             "<file><url>files/a.xml</url><local>control/a.xml</local><sha256>ab</sha256>"
                             "<size>12</size></file>"
                             "<file><url>/other/b.htm</url><local>pages/b.htm</local></file>"
                             "<file><url>https://cdn.example/c.xml</url><local>flash/c.xml</local></file>"
                             "</manifest>"),
              110);
    // Version is a bare number. Expires is the UTC time as seconds since 1970, so
    // 2026-02-01T00:00:00Z reads as 1769904000.
    EXPECT_EQ(manifest.Version(), 1767225600u);
    EXPECT_EQ(manifest.Expires(), 1769904000);
    // The origin's surrounding blank and newline are gone, and the notes element is passed over.
    EXPECT_EQ(manifest.Origin(), "http://127.0.0.1:8602/update/version.xml");
    const std::vector<ManifestFile>& files = manifest.Files();
    ASSERT_EQ(files.size(), 3u);
    // files/a.xml is taken relative to the manifest's folder, /other/b.htm relative to the host's
    // root, and an absolute address stays as it is.
    EXPECT_EQ(files[0].url, "http://127.0.0.1:8602/update/v2/files/a.xml");
    EXPECT_EQ(files[0].local, "control/a.xml");
    // sha256 and size are kept as the text written.
    EXPECT_EQ(files[0].sha256, "ab");
    EXPECT_EQ(files[0].size, "12");
    EXPECT_EQ(files[1].url, "http://127.0.0.1:8602/other/b.htm");
    EXPECT_EQ(files[2].url, "https://cdn.example/c.xml");
}

// The fields that keep an old or foreign manifest from being replayed must
// each be there once and well-formed, or the whole manifest is refused.
TEST(Manifest, IsRefusedWithoutItsVersionExpiryAndOriginEachOnce) {
    // Each case is wrapped in a manifest element. 233 is Parse's result for a refused manifest,
    // and Problem must be non-empty exactly then.
    const std::string version = "<version>7</version>";
    const std::string expires = "<expires>2026-02-01T00:00:00Z</expires>";
    const std::string origin = "<origin>http://host/version.xml</origin>";
    struct Case {
        const char* name;
        std::string fields;
        int result;
    } cases[] = {
        {"AllThere", version + expires + origin, 110},
        {"NoVersion", expires + origin, 233},
        {"NoExpiry", version + origin, 233},
        {"NoOrigin", version + expires, 233},
        {"VersionTwice", version + expires + origin + "<version>9</version>", 233},
        {"OriginTwice", version + expires + origin + "<origin>http://other/version.xml</origin>", 233},
        {"VersionZero", "<version>0</version>" + expires + origin, 233},
        {"VersionNegative", "<version>-7</version>" + expires + origin, 233},
        {"VersionTooLong", "<version>1234567890123456789</version>" + expires + origin, 233},
        {"ExpiryInAnotherForm", version + "<expires>1 Feb 2026</expires>" + origin, 233},
        {"NestedFieldsDoNotCount", "<file>" + version + expires + origin + "</file>", 233},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Manifest manifest("http://host/manifest.xml");
        EXPECT_EQ(manifest.Parse("<manifest>" + test.fields + "</manifest>"), test.result);
        EXPECT_EQ(manifest.Problem().empty(), test.result == 110) << manifest.Problem();
    }
    Manifest other("http://host/manifest.xml");
    // All fields are present but under an html root, which alone refuses it.
    EXPECT_EQ(other.Parse("<html>" + version + expires + origin + "</html>"), 233) << "another root element";
    Manifest cut("http://host/manifest.xml");
    // Cut off inside a file element, the document gives 127, not the 233 of a refused manifest, so
    // the two results differ.
    EXPECT_EQ(cut.Parse("<manifest>" + version + expires + origin + "<file><url>cut"), 127);
}

// What the signed manifest says of the program decides what older programs
// do: its policy applies to versions lower than its newest one and, when it
// lists versions, to those only. A policy word it does not know refuses it.
TEST(Manifest, ItsProgramSectionDecidesWhatOlderVersionsDo) {
    // Valid version, expiry and origin, so each case turns only on the program section.
    const std::string head =
        "<version>7</version><expires>2026-02-01T00:00:00Z</expires>"
        "<origin>http://host/version.xml</origin>";
    auto program = [](const std::string& policy, const std::string& appliesTo = "") {
        return "<program><number>3.0.0.0</number><url> https://host/new.html </url><policy>" + policy + "</policy>" +
               appliesTo + "</program>";
    };
    struct Case {
        const char* name;
        std::string section;
        const char* engine;
        int parsed;
        int policy;
    } cases[] = {
        {"OlderVersionForced", program("forced"), "2.0.1.7", 110, ManifestProgram::Forced},
        {"OlderVersionOffered", program("optional"), "2.0.1.7", 110, ManifestProgram::Optional},
        {"TheNewestItself", program("forced"), "3.0.0.0", 110, ManifestProgram::NoPolicy},
        {"ANewerVersion", program("forced"), "3.1.0.0", 110, ManifestProgram::NoPolicy},
        {"ListedVersion", program("forced", "<applies-to>2.0.1.7</applies-to>"), "2.0.1.7", 110,
         ManifestProgram::Forced},
        {"VersionNotListed", program("forced", "<applies-to>2.0.0.5</applies-to>"), "2.0.1.7", 110,
         ManifestProgram::NoPolicy},
        {"NoProgramSection", "", "2.0.1.7", 110, ManifestProgram::NoPolicy},
        {"UnknownPolicyWord", program("sometimes"), "2.0.1.7", 233, ManifestProgram::NoPolicy},
        {"TwoProgramSections", program("optional") + program("forced"), "2.0.1.7", 233, ManifestProgram::Optional},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Manifest manifest("http://host/manifest.xml");
        EXPECT_EQ(manifest.Parse("<manifest>" + head + test.section + "</manifest>"), test.parsed);
        // Policy is checked only for a manifest that parsed, so the policy column of the refused
        // cases is not consulted.
        if (test.parsed == 110) {
            EXPECT_EQ(ManifestTrust::PolicyFor(manifest.Program(), test.engine), test.policy);
        }
    }
    Manifest offered("http://host/manifest.xml");
    ASSERT_EQ(offered.Parse("<manifest>" + head + program("optional") + "</manifest>"), 110);
    EXPECT_EQ(offered.Program().number, "3.0.0.0");
    // Unlike origin, the program url keeps its surrounding blanks.
    EXPECT_EQ(offered.Program().url, " https://host/new.html ") << "taken as written";
}

TEST(UtcTime, ReadsOnlyWholeUtcTimesOfRealDays) {
    // seconds of -1 marks a text Parse must refuse.
    struct Case {
        const char* text;
        int64_t seconds; // -1: refused
    } cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2026-02-01T00:00:00Z", 1769904000},
        {"2024-02-29T23:59:59Z", 1709251199},
        {"2026-02-29T00:00:00Z", -1}, // not a leap year
        {"2026-04-31T00:00:00Z", -1},
        {"2026-13-01T00:00:00Z", -1},
        {"2026-02-01T24:00:00Z", -1},
        {"2026-02-01T00:00:00+01:00", -1},
        {"2026-02-01 00:00:00Z", -1},
        {"1969-12-31T23:59:59Z", -1},
        {"", -1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        // Preset to -1 and compared only when Parse accepts.
        int64_t seconds = -1;
        EXPECT_EQ(UtcTime::Parse(test.text, seconds), test.seconds >= 0);
        if (test.seconds >= 0) {
            EXPECT_EQ(seconds, test.seconds);
            // Format must give the very text back, so every accepted case is written in the same
            // date, T, time, Z form.
            EXPECT_EQ(UtcTime::Format(seconds), test.text);
        }
    }
}

TEST(WebAddress, ResolvesAsTheServersMessagesDo) {
    // The base is the version document's address; relative addresses resolve against its folder
    // /update/.
    const std::string base = "http://host:8602/update/version.xml";
    struct Case {
        const char* address;
        std::string resolved;
    } cases[] = {
        {"manifest.xml", "http://host:8602/update/manifest.xml"},
        {"/v2/manifest.xml", "http://host:8602/v2/manifest.xml"},
        {"  v2/manifest.xml\n", "http://host:8602/update/v2/manifest.xml"},
        {"http://other/m.xml", "http://other/m.xml"},
        {"HTTPS://other/m.xml", "HTTPS://other/m.xml"}, // https is as absolute as http
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.address);
        EXPECT_EQ(WebAddress::Resolve(test.address, base), test.resolved);
    }
    // A base with no path at all still gives host plus the rooted path.
    EXPECT_EQ(WebAddress::Resolve("/m.xml", "https://host"), "https://host/m.xml");
}

TEST(WebAddress, OnlyHttpAndHttpsAreWebAddresses) {
    // The scheme's case does not matter, and a port, a query or no path at all are allowed.
    for (const char* address : {"http://host/x", "https://host", "HTTP://host:80/a?b"})
        EXPECT_TRUE(WebAddress::IsWeb(address)) << address;
    // Refused: no scheme, other schemes, http with nothing or an empty host before the path, and a
    // path holding a space.
    for (const char* address : {"", "file:///etc/passwd", "ftp://host/x", "javascript:alert(1)", "http://", "http:///x",
                                "relative/x.htm", "http://host/a b"})
        EXPECT_FALSE(WebAddress::IsWeb(address)) << address;
}

TEST(UpdateFileName, AcceptsOnlyTheDataFoldersOwnKindsOfFile) {
    // relative is the name Accept hands back, with backslashes turned into slashes; null means
    // refused.
    struct Case {
        const char* local;
        const char* relative; // null: refused
    } cases[] = {
        {"control/base.config.xml", "control/base.config.xml"},
        {"control\\errors.xml", "control/errors.xml"},
        {"control/dh.zpk", "control/dh.zpk"},
        {"flash/am29f040.xml", "flash/am29f040.xml"},
        {"pages/help/start.htm", "pages/help/start.htm"},
        {"pages/logo.PNG", "pages/logo.PNG"},
        {"", nullptr},
        {"/etc/passwd", nullptr},
        {"\\control\\base.config.xml", nullptr},
        {"../outside.xml", nullptr},
        {"control/../../outside.xml", nullptr},
        {"control/./base.config.xml", nullptr},
        {"control//base.config.xml", nullptr},
        {"C:/control/base.config.xml", nullptr},
        {"control/c:x.xml", nullptr},
        {"base.config.xml", nullptr},                     // not in a folder of its own
        {"cache/index.xml", nullptr},                     // the HTTP cache
        {"control/base.config.xml.updates.xml", nullptr}, // the settings the program writes
        {"control/sub/base.config.xml", nullptr},
        {"control/run.sh", nullptr},
        {"pages/libEngine.so", nullptr},
        {"flash/x.zpk", nullptr},
        {"pages/.htm", nullptr},
    };
    // Names must sit under control, flash or pages, with a kind of file that folder allows. .zpk
    // is taken in control but not in flash, and the extension's case does not matter (.PNG). pages
    // takes a subfolder (pages/help/start.htm), while control does not.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.local);
        std::string relative;
        std::string reason;
        // A refused name must come with a reason; an accepted one must give exactly the expected
        // relative name.
        EXPECT_EQ(UpdateFileName::Accept(test.local, relative, reason), test.relative != nullptr);
        if (test.relative)
            EXPECT_EQ(relative, test.relative);
        else
            EXPECT_FALSE(reason.empty());
    }
    // XmlRoots gives FlashDescriptor as the only root name for flash XML, and none for a page.
    EXPECT_EQ(UpdateFileName::XmlRoots("flash/a.xml"), std::vector<std::string>{"FlashDescriptor"});
    EXPECT_TRUE(UpdateFileName::XmlRoots("pages/a.htm").empty());
}

// Key ids in any case, with blanks and comments around them; anything else
// on a line is counted and passed over, never taken as an id.
TEST(RevocationList, ReadsKeyIdsAndPassesOverTheRest) {
    // Counts lines that are neither ids, comments nor blank.
    size_t malformed = 0;
    const std::set<std::string> keys = RevocationList::Parse(
        "# old keys\n"
        "1a2b3c4d5e6f7081\n"
        "  FFEEDDCCBBAA9988 \r\n"
        "\n"
        "1A2B3C4D5E6F708\n"   // a digit short
        "1A2B3C4D5E6F70811\n" // a digit long
        "1A2B3C4D5E6F708G\n"  // not hexadecimal
        "\xff\xfe\xfd\n",
        malformed);
    // Ids come back upper-case, without their blanks or \r, and the comment and empty lines are
    // not counted. The four malformed lines are the one a digit short, the one a digit long, the
    // one with G and the last, non-text line.
    EXPECT_EQ(keys, (std::set<std::string>{"1A2B3C4D5E6F7081", "FFEEDDCCBBAA9988"}));
    EXPECT_EQ(malformed, 4u);
}

// What the update keeps between runs reads back as written; an older
// manifest never replaces the newer one recorded, and lines the program does
// not know change nothing.
TEST(UpdateState, KeepsTheNewestManifestOfEachAddressAndTheRevokedKeys) {
    // The unknown "manifest x" and "something else" lines are passed over. The known ones set
    // a.example's record to version 20 with digest abcd and revoke one key.
    UpdateState state = UpdateState::Parse(
        "manifest 20 abcd https://a.example/version.xml\n"
        "manifest x\n"
        "something else\n"
        "revoked 1A2B3C4D5E6F7081\n");
    // Version 10 is older than the 20 recorded, so a.example keeps 20 and abcd; b.example had
    // nothing and takes version 5.
    state.RecordInstalled("https://a.example/version.xml", {10, "old"});
    state.RecordInstalled("https://b.example/version.xml", {5, "b"});
    // Revoke answers whether any key was newly added.
    EXPECT_FALSE(state.Revoke({"1A2B3C4D5E6F7081"})) << "already revoked";
    EXPECT_TRUE(state.Revoke({"FFEEDDCCBBAA9988"}));
    EXPECT_EQ(state.InstalledFrom("https://a.example/version.xml").version, 20u);
    EXPECT_EQ(state.InstalledFrom("https://a.example/version.xml").digest, "abcd");
    EXPECT_EQ(state.InstalledFrom("https://b.example/version.xml").version, 5u);
    // An address never recorded reads as version 0.
    EXPECT_EQ(state.InstalledFrom("https://c.example/version.xml").version, 0u);
    EXPECT_EQ(state.RevokedKeys(), (std::set<std::string>{"1A2B3C4D5E6F7081", "FFEEDDCCBBAA9988"}));
}

} // namespace
