// Manifest signatures as the minisign tool makes them, with key pairs made
// for the test.
#include "engine/update/Manifest.h"
#include "engine/update/ManifestSignature.h"
#include "engine/update/TrustedKeys.h"

#include "MinisignKeyPair.h"
#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"
#include "WholeFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace qvtest;

// The signed text; the cases that change it after signing replace "a.xml" or append a blank.
const char kManifest[] = "<manifest><file><url>a.xml</url><local>control/a.xml</local></file></manifest>\n";

class ManifestSignatureTest : public ::testing::Test {
protected:
    ManifestSignatureTest() {
        // TrustedKeys takes its folder from QV_TRUSTED_KEYS, so each test sees only the keys
        // placed in m_keys.
        m_keysVariable.set(m_keys.Path().c_str());
        // Only m_trusted's public key goes into the trusted folder, as maker.pub. m_stranger's
        // stays in its own temporary folder, so its signatures are by an untrusted key.
        writeWholeFile(m_keys.File("maker.pub"), readWholeFile(m_trusted.PublicKeyFile()));
    }

    // The signature file of the manifest text, made by the key pair.
    std::string signature(const MinisignKeyPair& keys, const std::string& text, bool legacy = false) {
        // Every call rewrites the same manifest.xml and its .minisig in m_work, but the signature
        // is returned as text at once, so earlier ones survive as strings.
        const std::string file = m_work.Write("manifest.xml", text);
        EXPECT_TRUE(keys.Sign(file, legacy));
        return readWholeFile(file + ".minisig");
    }

    MinisignKeyPair m_trusted;
    MinisignKeyPair m_stranger;
    TemporaryFolder m_keys;
    TemporaryFolder m_work;
    ScopedEnvironment m_keysVariable{"QV_TRUSTED_KEYS"};
};

// Replaces the first occurrence of `from` in the text.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // When `from` is absent the text comes back unchanged.
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST_F(ManifestSignatureTest, AcceptsOnlyATrustedKeysSignatureOfTheVeryManifest) {
    // A .pub file holding no key sits beside maker.pub; Load must skip it and find exactly one
    // key.
    writeWholeFile(m_keys.File("notes.pub"), "not a key\n");
    const std::vector<MinisignPublicKey> keys = TrustedKeys::Load();
    ASSERT_EQ(keys.size(), 1u) << "files that are not keys are passed over";

    const std::string hashed = signature(m_trusted, kManifest);
    // Both forms sign the same kManifest: the hashed one is paired with a changed url, the legacy
    // one with kManifest plus a blank.
    const std::string legacy = signature(m_trusted, kManifest, true);
    // valid says whether Verify accepts the pair. "quorva test" occurs in the trusted comment
    // MinisignKeyPair::Sign writes, so TrustedCommentChanged alters signed text and must fail.
    struct Case {
        const char* name;
        std::string manifest;
        std::string signature;
        bool valid;
    } cases[] = {
        {"Hashed", kManifest, hashed, true},
        {"Legacy", kManifest, legacy, true},
        {"ByAKeyNotTrusted", kManifest, signature(m_stranger, kManifest), false},
        {"ManifestChangedAfterSigning", replaced(kManifest, "a.xml", "b.xml"), hashed, false},
        {"LegacyManifestChangedAfterSigning", std::string(kManifest) + " ", legacy, false},
        {"TrustedCommentChanged", kManifest, replaced(hashed, "quorva test", "quorva best"), false},
        {"SignatureLineDamaged", kManifest, replaced(hashed, "\nRU", "\nRV"), false},
        {"NoSignature", kManifest, "", false},
        {"AnHtmlPage", kManifest, "<html><body>Please log in</body></html>", false},
        // Several signatures one after another: one good one by a trusted key is enough.
        {"AStrangersThenATrustedKeys", kManifest, signature(m_stranger, kManifest) + "\n" + hashed, true},
        {"ATrustedKeysThenGarbage", kManifest, hashed + "garbage\n", true},
        {"AStrangersThenADamagedOne", kManifest, signature(m_stranger, kManifest) + replaced(hashed, "\nRU", "\nRV"),
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::string reason;
        EXPECT_EQ(ManifestSignature::Verify(test.manifest, test.signature, keys, reason), test.valid) << reason;
        // An accepted signature leaves reason empty and a refused one must give a reason, so the
        // verdict is checked from both sides.
        EXPECT_EQ(reason.empty(), test.valid);
    }
    // Loading with the key's id listed as revoked drops the only key in the folder.
    EXPECT_TRUE(TrustedKeys::Load({keys[0].IdText()}).empty()) << "a revoked key is no longer trusted";
}

TEST_F(ManifestSignatureTest, TheKeysComeFromTheirOwnFolderOnly) {
    EXPECT_EQ(TrustedKeys::Folder().Path(), m_keys.Path());
    // With the variable unset, the folder falls back to one named trusted-keys.
    m_keysVariable.set(nullptr);
    EXPECT_EQ(TrustedKeys::Folder().FileName(), "trusted-keys") << "beside the program, never in the data folder";
    std::string reason;
    // An empty key list refuses even a good signature by m_trusted.
    EXPECT_FALSE(ManifestSignature::Verify(kManifest, signature(m_trusted, kManifest), {}, reason))
        << "without trusted keys nothing is accepted";
}

// The update end to end of docs/updates.md rests on this: the build signs the sample
// site's manifest with a key that the build tree's program trusts.
TEST(SampleUpdateSite, IsSignedWithTheBuildTreesDemonstrationKey) {
    // Uses the build tree's trusted-keys folder rather than a temporary one, so the key checked is
    // the one that build's program trusts.
    ScopedEnvironment keys("QV_TRUSTED_KEYS", (std::string(QV_BIN_DIR) + "/trusted-keys").c_str());
    const std::string site = std::string(QV_BIN_DIR) + "/../sites/update/";
    std::string reason;
    EXPECT_TRUE(ManifestSignature::Verify(readWholeFile(site + "manifest.xml"),
                                          readWholeFile(site + "manifest.xml.minisig"), TrustedKeys::Load(), reason))
        << reason;
    Manifest manifest(site + "manifest.xml");
    // 110 is Parse's success result, as in the manifest tests.
    EXPECT_EQ(manifest.Parse(readWholeFile(site + "manifest.xml")), 110) << manifest.Problem();
    // The origin field must name the address at which the sample version document is served.
    EXPECT_EQ(manifest.Origin(), "http://127.0.0.1:8602/update/version.xml") << "the address the docs serve it at";
}

} // namespace
