// qvpublish publishes what the program takes: a manifest with its version,
// expiry and origin, each file's SHA-256 and size, signed by every key given,
// and a signed revocation list.
#include "Publish.h"

#include "engine/update/Manifest.h"
#include "engine/update/ManifestSignature.h"
#include "engine/update/MinisignPublicKey.h"
#include "engine/update/RevocationList.h"
#include "engine/update/UtcTime.h"

#include "MinisignKeyPair.h"
#include "TemporaryFolder.h"
#include "WholeFile.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qvtest;

// The web origin given with -o in each run meant to succeed; the manifest must report it back
// unchanged.
const char kOrigin[] = "https://updates.example/quorva/version.xml";

class QvPublishTest : public ::testing::Test {
protected:
    // Runs the tool with fresh streams and keeps both outputs together in m_said, so that a
    // failing assertion prints everything the tool said; returns the tool's exit code.
    int publish(const std::vector<std::string>& arguments) {
        std::ostringstream out;
        std::ostringstream err;
        Publish tool(out, err);
        const int code = tool.run(arguments);
        m_said = out.str() + err.str();
        return code;
    }
    // A parse failure is recorded as a test failure, but the default-constructed key is still
    // returned.
    MinisignPublicKey key(const MinisignKeyPair& pair) {
        MinisignPublicKey parsed;
        EXPECT_TRUE(MinisignPublicKey::Parse(readWholeFile(pair.PublicKeyFile()), parsed));
        return parsed;
    }
    // Checks the file against its ".minisig" companion with the one key of `pair` alone, so true
    // means that key on its own is enough to accept the file.
    bool signedBy(const std::string& file, const MinisignKeyPair& pair) {
        std::string reason;
        return ManifestSignature::Verify(readWholeFile(file), readWholeFile(file + ".minisig"), {key(pair)}, reason);
    }

    // Each test gets its own folder; m_site is declared after m_work because its path is taken
    // from it during initialization.
    TemporaryFolder m_work;
    std::string m_site = m_work.File("site");
    MinisignKeyPair m_old;
    MinisignKeyPair m_new;
    std::string m_said;
};

TEST_F(QvPublishTest, PublishesAManifestSignedByEveryKeyThatTheProgramTakes) {
    const std::string news = m_work.Write("news.htm", "<html><body>News</body></html>\n");
    const std::string errors = m_work.Write("errors.xml", "<errors/>\n");
    // Two secret keys, one with -k and one with --key, then version 7, expiry in 10 days, the site
    // folder and two local=file pairs.
    ASSERT_EQ(publish({"-k", m_old.SecretKeyFile(), "--key", m_new.SecretKeyFile(), "-o", kOrigin, "-n", "7", "-e",
                       "10", m_site, "pages/news.htm=" + news, "control/errors.xml=" + errors}),
              0)
        << m_said;
    const std::string file = m_site + "/manifest.xml";
    Manifest manifest("https://updates.example/quorva/manifest.xml");
    ASSERT_EQ(manifest.Parse(readWholeFile(file)), 110) << manifest.Problem();
    EXPECT_EQ(manifest.Version(), 7u);
    EXPECT_EQ(manifest.Origin(), kOrigin);
    // Ten days is 10 * 24 * 3600 = 864000 seconds from now; the 60 s tolerance covers the time
    // between publishing and this check.
    const int64_t inTenDays = static_cast<int64_t>(std::time(nullptr)) + 10 * 24 * 3600;
    EXPECT_NEAR(static_cast<double>(manifest.Expires()), static_cast<double>(inTenDays), 60.0);
    ASSERT_EQ(manifest.Files().size(), 2u);
    // The files keep the order in which they were given.
    EXPECT_EQ(manifest.Files()[0].local, "pages/news.htm");
    // The url is the manifest's folder, then "files/", then the local name, and the copy lands
    // under site/files/ at the same local name.
    EXPECT_EQ(manifest.Files()[0].url, "https://updates.example/quorva/files/pages/news.htm");
    // The size is the byte count as text: "<html><body>News</body></html>\n" is 6 + 6 + 4 + 7 + 7
    // + 1 = 31 bytes.
    EXPECT_EQ(manifest.Files()[0].size, "31");
    EXPECT_EQ(readWholeFile(m_site + "/files/pages/news.htm"), readWholeFile(news));
    EXPECT_TRUE(signedBy(file, m_old)) << "a program that trusts the old key takes it";
    EXPECT_TRUE(signedBy(file, m_new)) << "and one that trusts only the new key";

    // Publishing again counts the version up, past the one given before.
    ASSERT_EQ(publish({"-k", m_new.SecretKeyFile(), "-o", kOrigin, m_site, "pages/news.htm=" + news}), 0) << m_said;
    // The second run gives no -n, so the version must be worked out from the manifest already in
    // the site.
    Manifest next("https://updates.example/quorva/manifest.xml");
    ASSERT_EQ(next.Parse(readWholeFile(file)), 110) << next.Problem();
    EXPECT_GT(next.Version(), 7u);
    // The old signature must not survive a run that did not name the old key.
    EXPECT_FALSE(signedBy(file, m_old)) << "signed by the keys given only";
}

// What older programs are to do goes into the signed manifest, where the
// program takes it from.
TEST_F(QvPublishTest, PutsTheOfferIntoTheSignedManifest) {
    // An offer of a newer program, with its download page, a forced policy and the one version it
    // applies to.
    ASSERT_EQ(publish({"-k", m_old.SecretKeyFile(), "-o", kOrigin, "--offer", "3.0.0.0", "--download-page",
                       "https://www.example/quorva", "--policy", "forced", "--applies-to", "2.0.1.7", m_site}),
              0)
        << m_said;
    Manifest manifest("https://updates.example/quorva/manifest.xml");
    ASSERT_EQ(manifest.Parse(readWholeFile(m_site + "/manifest.xml")), 110) << manifest.Problem();
    EXPECT_EQ(manifest.Program().number, "3.0.0.0");
    EXPECT_EQ(manifest.Program().url, "https://www.example/quorva");
    EXPECT_EQ(manifest.Program().policy, ManifestProgram::Forced);
    EXPECT_EQ(manifest.Program().appliesTo, std::vector<std::string>{"2.0.1.7"});
    // Exit code 2 marks arguments that cannot be used as given, here an offer with no download
    // page.
    EXPECT_EQ(publish({"-k", m_old.SecretKeyFile(), "-o", kOrigin, "--offer", "3.0.0.0", m_site}), 2)
        << "an offer needs its page";
    // A policy word outside the known set is also a usage error.
    EXPECT_EQ(publish({"-k", m_old.SecretKeyFile(), "-o", kOrigin, "--policy", "sometimes", m_site}), 2);
}

TEST_F(QvPublishTest, WritesASignedRevocationList) {
    // The old key's id text is revoked, and the list is signed with the new key only.
    const std::string oldId = key(m_old).IdText();
    ASSERT_EQ(publish({"-k", m_new.SecretKeyFile(), "-o", kOrigin, "--revoke", oldId, m_site}), 0) << m_said;
    const std::string list = m_site + "/revoked-keys.txt";
    size_t malformed = 0;
    // Parse returns the set of revoked ids and counts the lines it could not read; the list must
    // hold exactly the old id, with no bad lines.
    EXPECT_EQ(RevocationList::Parse(readWholeFile(list), malformed), std::set<std::string>{oldId});
    EXPECT_EQ(malformed, 0u);
    EXPECT_TRUE(signedBy(list, m_new));
}

// What the program would refuse is not published, and nothing is signed.
TEST_F(QvPublishTest, RefusesWhatTheProgramWouldRefuse) {
    const std::string news = m_work.Write("news.htm", "news");
    // Exit code 2 is for unusable or missing arguments; 1 is for arguments that parse but are
    // refused, such as a non-web origin, no key, a name leaving the data folder or a file that is
    // no key.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int code;
    } cases[] = {
        {"NoOrigin", {"-k", m_old.SecretKeyFile(), m_site, "pages/news.htm=" + news}, 2},
        {"OriginNotWeb", {"-k", m_old.SecretKeyFile(), "-o", "file:///etc/version.xml", m_site}, 1},
        {"NoKey", {"-o", kOrigin, m_site, "pages/news.htm=" + news}, 1},
        {"NameOutOfTheDataFolder", {"-k", m_old.SecretKeyFile(), "-o", kOrigin, m_site, "../x.htm=" + news}, 1},
        {"NotLocalEqualsFile", {"-k", m_old.SecretKeyFile(), "-o", kOrigin, m_site, news}, 2},
        {"NoSite", {"-k", m_old.SecretKeyFile(), "-o", kOrigin}, 2},
        {"ZeroDays", {"-k", m_old.SecretKeyFile(), "-o", kOrigin, "-e", "0", m_site}, 2},
        {"KeyThatIsNoKey", {"-k", news, "-o", kOrigin, m_site, "pages/news.htm=" + news}, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(publish(test.arguments), test.code) << m_said;
        // No earlier run in this test succeeds, so a signature here would have to come from the
        // failing run itself.
        EXPECT_FALSE(std::filesystem::exists(m_site + "/manifest.xml.minisig"));
    }
}

} // namespace
