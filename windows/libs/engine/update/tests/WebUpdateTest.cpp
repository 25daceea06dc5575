// The version check and web update against a real qvserver: what is offered,
// what the answers do, when the web is asked at all, and which files a
// manifest may replace.
#include "WebUpdateFixture.h"

#include "engine/core/EngineMessage.h"
#include "engine/operations/CEngine.h"
#include "engine/operations/QVCommandLine.h"
#include "engine/update/MinisignPublicKey.h"
#include "engine/update/VersionCheck.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/files/FileManager.h"
#include "utils/files/SystemInfo.h"

#include "ClockDriver.h"
#include "Eventually.h"
#include "WholeFile.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>

namespace qvtest {
namespace {

// The page most tests publish; its local name is relative to the data folder.
const PublishedFile kNews{"pages/news.htm", "<html><body>Fresh news</body></html>\n"};

// The result of stat is not checked, so a missing file reads as inode 0 from the zeroed struct. An
// unchanged inode shows a file was not replaced by a new one.
ino_t inodeOf(const FileLocation& file) {
    struct stat info {};
    stat(file.Path().c_str(), &info);
    return info.st_ino;
}

// value starts empty, which is what tests compare against for a key that was never saved.
std::string setting(const char* key) {
    std::string value;
    config::main().getValue(key, value);
    return value;
}

// The manifest republishes the settings exactly as the fixture wrote them, and the news page
// already in place, so the check finds nothing to change.
TEST_F(WebUpdateTest, AnUpToDateVersionOffersNothingAndRewritesNothing) {
    const PublishedFile settings{"control/base.config.xml", settingsText("")};
    m_appData.write(kNews.local, kNews.content);
    serveVersions({"2.1.0.0 optional", "2.0.1.7 current manifest.xml"});
    publish({settings, kNews});
    const std::map<std::string, std::string> before = dataFiles();
    const FileLocation settingsFile = configEngine::getDefaultConfigFileName();
    const ino_t settingsInode = inodeOf(settingsFile);

    // Both runs are forced. The second one fetches the same documents again, this time
    // conditionally.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first check" : "second check: the files come from the cache (304)");
        VersionCheck check(m_clock, kEngineVersion);
        const VersionCheck::Outcome outcome = check.Run(*m_callback, true);
        EXPECT_FALSE(outcome.stop);
        EXPECT_EQ(outcome.result, 110);
        EXPECT_EQ(dataFiles(), before);
        EXPECT_EQ(inodeOf(settingsFile), settingsInode) << "a current file is not written";
    }
    EXPECT_EQ(confirmations("recommend") + confirmations("upgrade"), 0);
    const std::vector<std::string> paths = requestedPaths();
    // Twelve is six per run: the four listed below, then the two published files.
    ASSERT_EQ(paths.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.begin() + 4),
              (std::vector<std::string>{"/update/version.xml", "/update/revoked-keys.txt", "/update/manifest.xml",
                                        "/update/manifest.xml.minisig"}));
    const auto requests = m_server.Requests();
    // The last request of the second run must carry If-None-Match.
    EXPECT_TRUE(requests.back().Header("If-None-Match").has_value()) << "the second download is conditional";
}

// An offered version runs the session unless the user goes to get it; a
// required one never runs it. Only "yes" opens the download page. Only the
// signed manifest's word counts: the version document's is passed over, and
// a manifest that is not taken offers nothing.
TEST_F(WebUpdateTest, OfferedAndRequiredVersionsAskAndOpenThePageOnYes) {
    // One fixture serves every case, so each pass below republishes and resets what the previous
    // pass changed.
    struct Case {
        const char* name;
        const char* policy; // the manifest's, for 2.1.0.0; the document claims "forced" throughout
        Signer signer;
        const char* question; // "": none is asked
        int answer;
        bool stop;
    } cases[] = {
        {"OfferedDeclined", "optional", Signer::Maker, "recommend", 0, false},
        {"OfferedAccepted", "optional", Signer::Maker, "recommend", 1, true},
        {"RequiredDeclined", "forced", Signer::Maker, "upgrade", 0, true},
        {"RequiredAccepted", "forced", Signer::Maker, "upgrade", 1, true},
        {"ForcedOnlyByTheDocument", "", Signer::Maker, "", 1, false},
        {"ForcedByAStrangersManifest", "forced", Signer::Stranger, "", 1, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // No entry for 2.0.1.0 itself: the first lower one (2.0.0.5) names
        // the manifest, whose program section offers 2.1.0.0.
        serveVersions({"2.1.0.0 forced", "2.0.0.5 forced manifest.xml"});
        // *test.policy is false for an empty string; the manifest then has no program section.
        publish({}, test.signer, nextHead(*test.policy ? offer("2.1.0.0", test.policy) : ""));
        writeSettings(); // the last check's date would skip this one
        std::filesystem::remove(m_commands.File("opened.txt"));
        // The answer is set after the reset so every confirmation in this pass gets it.
        m_recorder.reset();
        m_recorder.answer(Message::ConfirmScreen, test.answer);
        VersionCheck check(m_clock, "2.0.1.0");
        const VersionCheck::Outcome outcome = check.Run(*m_callback, false);
        EXPECT_EQ(outcome.stop, test.stop);
        if (!*test.question) {
            EXPECT_EQ(confirmations("recommend") + confirmations("upgrade"), 0);
            EXPECT_EQ(opened(), "");
            continue;
        }
        // A stopped session expects 235 and a running one 110; the cases with no question skip
        // this check.
        EXPECT_EQ(outcome.result, test.stop ? 235 : 110) << "a session kept from running never ends with 110";
        EXPECT_EQ(confirmations(test.question), 1);
        if (test.answer == 1) {
            EXPECT_TRUE(Eventually([&] { return opened() == url("/update/download.html") + "\n"; })) << opened();
            continue;
        }
        EXPECT_EQ(opened(), "");
        // Only OfferedDeclined gets here: answer 0 and no stop. Even a forced checkVersion then
        // makes no new request.
        if (!test.stop) {
            const size_t requests = requestedPaths().size();
            EXPECT_FALSE(check.checkVersion(*m_callback, true));
            EXPECT_EQ(requestedPaths().size(), requests) << "a declined offer is not asked again in this run";
        }
    }
}

TEST_F(WebUpdateTest, TheWebIsAskedOnlyWhenTheIntervalIsOverOrTheCheckIsForced) {
    serveVersions({"2.0.1.7 current"});
    const long now = static_cast<long>(m_clock.UnixTime());
    // Each call rewrites the settings with a 24-hour interval and the given last date, dropping
    // anything saved by the previous case.
    auto lastChecked = [&](long date) {
        writeSettings(
            "\t<nvPair><versioning-interval>24</versioning-interval></nvPair>\n"
            "\t<nvPair><versioning-lastdate>" +
            std::to_string(date) + "</versioning-lastdate></nvPair>\n");
    };
    // asks means exactly one request. Ten hours into a 24-hour interval asks nothing unless
    // forced, while 48 hours ago or a date in the future asks. NoWeb asks nothing even when
    // forced, and ends with 230.
    struct Case {
        const char* name;
        long lastDate;
        bool force;
        bool webless;
        bool asks;
    } cases[] = {
        {"TenHoursAgo", now - 10 * 3600, false, false, false},
        {"TenHoursAgoForced", now - 10 * 3600, true, false, true},
        {"TwoDaysAgo", now - 48 * 3600, false, false, true},
        {"InTheFutureAfterTheClockWasSetBack", now + 3600, false, false, true},
        {"NoWeb", 0, true, true, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        lastChecked(test.lastDate);
        const size_t before = requestedPaths().size();
        VersionCheck check(m_clock, kEngineVersion, test.webless ? WebUse::None : WebUse::Allowed);
        const VersionCheck::Outcome outcome = check.Run(*m_callback, test.force);
        EXPECT_FALSE(outcome.stop);
        EXPECT_EQ(outcome.result, test.webless ? 230 : 110);
        // The version document names no manifest, so a check that asks makes exactly one request.
        EXPECT_EQ(requestedPaths().size(), before + (test.asks ? 1 : 0));
    }
}

TEST_F(WebUpdateTest, ASignedSettingsUpdateIsAppliedAndReadAgainInTheSameRun) {
    const std::string newSettings =
        settingsText("\t<nvPair><greeting>Hello from the new settings</greeting></nvPair>\n");
    // The 48 served here is read back below as the saved versioning-interval.
    serveVersions({"2.0.1.7 current manifest.xml"}, "48");
    publish({{"control/base.config.xml", newSettings}, kNews});
    configEngine& store = config::main();
    EXPECT_EQ(setting("greeting"), "");

    VersionCheck check(m_clock, kEngineVersion);
    EXPECT_EQ(check.Run(*m_callback, true).result, 110);
    EXPECT_EQ(m_appData.read("control/base.config.xml"), newSettings);
    EXPECT_EQ(m_appData.read(kNews.local), kNews.content);
    struct stat news {};
    stat(m_appData.dataDirectory().Child(kNews.local).Path().c_str(), &news);
    // Only the permission bits are compared: 0644 is read and write for the owner and read for
    // everyone else.
    EXPECT_EQ(news.st_mode & 0777, 0644u) << "a new file is readable by every user of the data folder";
    EXPECT_EQ(&config::main(), &store);
    EXPECT_EQ(setting("greeting"), "Hello from the new settings");
    EXPECT_EQ(setting("versioning-interval"), "48");
    EXPECT_EQ(setting("versioning-lastdate"), std::to_string(m_clock.UnixTime()));
    // Applying the settings leaves no .previous copy behind.
    EXPECT_FALSE(std::filesystem::exists(m_appData.dataDirectory().Path() + "/control/base.config.xml.previous"));
}

TEST_F(WebUpdateTest, ARefusedUpdateLeavesEveryFileAsItWas) {
    // This differs from the fixture's errors.xml only in its title, so TamperedFile lists it and
    // serves a copy titled "All gone".
    const std::string errors = "<errors><error><value>110</value><title>All done</title></error></errors>\n";
    struct Case {
        const char* name;
        std::vector<PublishedFile> files;
        Signer signer;
        int result;
    } cases[] = {
        {"NoSignature", {kNews}, Signer::Nobody, 232},
        {"SignedByAStranger", {kNews}, Signer::Stranger, 232},
        {"TamperedFile",
         {kNews,
          {"control/errors.xml", errors,
           "<errors><error><value>110</value><title>All gone</title></error></errors>\n"}},
         Signer::Maker,
         233},
        {"MoreBytesThanListed", {kNews, {"pages/a.htm", "<p>abc</p>", "", "3"}}, Signer::Maker, 233},
        {"FewerBytesThanListed", {kNews, {"pages/a.htm", "<p>abc</p>", "", "11"}}, Signer::Maker, 233},
        {"NameClimbsOutOfTheDataFolder", {kNews, {"pages/../../outside.htm", "x"}}, Signer::Maker, 233},
        {"AbsoluteName", {kNews, {"/tmp/quorva-update-test.htm", "x"}}, Signer::Maker, 233},
        {"AProgram", {kNews, {"control/QV2002", "x"}}, Signer::Maker, 233},
        {"HtmlPageForAnXmlFile",
         {kNews, {"control/errors.xml", "<html><body>Sign in to use this network</body></html>\n"}},
         Signer::Maker,
         233},
        {"SettingsThatAreNotSettings", {kNews, {"control/base.config.xml", errors}}, Signer::Maker, 233},
    };
    // No case changes the version document, so it is served once for all of them.
    serveVersions({"2.0.1.7 current manifest.xml"});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each publish takes a new, higher version from nextHead, so none of these refusals comes
        // from an old version number.
        publish(test.files, test.signer);
        // The snapshot is taken before the check so any file the check wrote would show up in the
        // comparison.
        const std::map<std::string, std::string> before = dataFiles();
        VersionCheck check(m_clock, kEngineVersion);
        const VersionCheck::Outcome outcome = check.Run(*m_callback, true);
        EXPECT_FALSE(outcome.stop);
        EXPECT_EQ(outcome.result, test.result);
        EXPECT_EQ(dataFiles(), before);
        EXPECT_FALSE(std::filesystem::exists(m_appData.common().Path() + "/Tollwick/outside.htm"));
    }
    // AbsoluteName must not have written its target.
    EXPECT_FALSE(std::filesystem::exists("/tmp/quorva-update-test.htm"));
}

TEST_F(WebUpdateTest, ErrorPagesAreNeverReadAsDocuments) {
    serveVersions({"2.0.1.7 current manifest.xml"});
    // kNews is never written to the data folder here, so its presence would mean the manifest had
    // been applied.
    publish({kNews});
    struct Case {
        const char* name;
        const char* rules;
        int result;
        size_t requests;
        // requests counts the paths asked for: only the version document, then that plus
        // revoked-keys.txt and the manifest (3), then those plus the signature (4). The date moves
        // only once the version document came.
        bool dateMoves;
    } cases[] = {
        {"VersionDocumentUnauthorised", "/update/version.xml status=401\n", 231, 1, false},
        {"ManifestForbidden", "/update/manifest.xml status=403\n", 231, 3, true},
        {"SignatureForbidden", "/update/manifest.xml.minisig status=403\n", 232, 4, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        writeSettings();
        m_server.SetRules(test.rules);
        const size_t before = requestedPaths().size();
        VersionCheck check(m_clock, kEngineVersion);
        EXPECT_EQ(check.Run(*m_callback, true).result, test.result);
        EXPECT_EQ(requestedPaths().size(), before + test.requests);
        EXPECT_EQ(setting("versioning-lastdate").empty(), !test.dateMoves);
        EXPECT_FALSE(std::filesystem::exists(m_appData.dataDirectory().Path() + "/" + kNews.local));
    }
}

TEST_F(WebUpdateTest, WithoutAnEntryForThisVersionNoManifestIsFetched) {
    serveVersions({"3.0.0.0 forced manifest.xml"});
    publish({kNews});
    VersionCheck check(m_clock, kEngineVersion);
    const VersionCheck::Outcome outcome = check.Run(*m_callback, true);
    EXPECT_FALSE(outcome.stop) << "nothing selected is nothing to do";
    EXPECT_EQ(outcome.result, 110);
    EXPECT_EQ(requestedPaths(), std::vector<std::string>{"/update/version.xml"});
}

// A validly signed manifest is still refused when it is replayed: older than
// the one installed from this version document, of the same version with
// other content, past its expiry, or published for another address. Each
// refusal changes no file and leaves the newest installed manifest the bar.
TEST_F(WebUpdateTest, AnOldFrozenOrForeignManifestIsRefused) {
    // It shares the news page's local name, so taking it visibly changes that file.
    const PublishedFile older{"pages/news.htm", "<html><body>Old news</body></html>\n"};
    const int64_t now = m_clock.UnixTime();
    const int64_t inAMonth = now + 30 * 24 * 3600;
    const std::string origin = url("/update/version.xml");
    serveVersions({"2.0.1.7 current manifest.xml"});
    // Version 5 is given explicitly; m_lastManifestVersion stays unchanged.
    publish({kNews}, Signer::Maker, manifestHead(5, inAMonth, origin));
    {
        VersionCheck check(m_clock, kEngineVersion);
        // Installs version 5, which becomes the bar the cases below are measured against.
        ASSERT_EQ(check.Run(*m_callback, true).result, 110);
    }
    // Only TheInstalledOneAgain, version 5 with the same content, is accepted.
    // ForTheSameAddressOnAnotherPort differs from the origin only by port 1.
    struct Case {
        const char* name;
        std::vector<PublishedFile> files;
        std::string head;
        int result;
    } cases[] = {
        {"TheInstalledOneAgain", {kNews}, manifestHead(5, inAMonth, origin), 110},
        {"Older", {older}, manifestHead(4, inAMonth, origin), 233},
        {"SameVersionOtherContent", {older}, manifestHead(5, inAMonth, origin), 233},
        {"Expired", {older}, manifestHead(6, now - 1, origin), 233},
        {"ForAnotherAddress", {older}, manifestHead(6, inAMonth, url("/other/version.xml")), 233},
        {"ForTheSameAddressOnAnotherPort",
         {older},
         manifestHead(6, inAMonth, "http://127.0.0.1:1/update/version.xml"),
         233},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        publish(test.files, Signer::Maker, test.head);
        const std::map<std::string, std::string> before = dataFiles();
        VersionCheck check(m_clock, kEngineVersion);
        const VersionCheck::Outcome outcome = check.Run(*m_callback, true);
        EXPECT_FALSE(outcome.stop);
        EXPECT_EQ(outcome.result, test.result);
        EXPECT_EQ(dataFiles(), before);
        // The content installed from version 5 survives every refused case.
        EXPECT_EQ(m_appData.read(kNews.local), kNews.content);
    }
    // A newer one is taken, and from then on is the bar.
    publish({older}, Signer::Maker, manifestHead(6, inAMonth, origin));
    // Version 6 with valid fields is accepted and replaces the news page.
    VersionCheck newer(m_clock, kEngineVersion);
    EXPECT_EQ(newer.Run(*m_callback, true).result, 110);
    EXPECT_EQ(m_appData.read(kNews.local), older.content);
    // Version 5 is now below the bar of 6, so the same manifest first accepted is refused.
    publish({kNews}, Signer::Maker, manifestHead(5, inAMonth, origin));
    VersionCheck replay(m_clock, kEngineVersion);
    EXPECT_EQ(replay.Run(*m_callback, true).result, 233) << "the first one, replayed";
}

// A revocation list beside the version document, signed by a key still
// trusted, withdraws the keys it lists for good: the maker's old key no
// longer signs, even once the list is gone, while its successor does. An
// unsigned list changes nothing.
TEST_F(WebUpdateTest, ASignedRevocationListWithdrawsAKeyForGood) {
    // The successor's key is the stranger's public key, so from here both key pairs are trusted.
    writeWholeFile(m_keys.File("successor.pub"), readWholeFile(m_stranger.PublicKeyFile()));
    MinisignPublicKey maker;
    // The maker's key is parsed only to get the IdText written into the list.
    ASSERT_TRUE(MinisignPublicKey::Parse(readWholeFile(m_maker.PublicKeyFile()), maker));
    const std::string list = (m_server.Root() / "update/revoked-keys.txt").string();
    serveVersions({"2.0.1.7 current manifest.xml"});
    publish({kNews});
    struct Step {
        const char* name;
        Signer listSigner; // Nobody: the list is not signed
        bool listServed;
        int result;
    } steps[] = {
        {"UnsignedList", Signer::Nobody, true, 110},
        {"ListSignedByTheSuccessor", Signer::Stranger, true, 232},
        {"ListGone", Signer::Nobody, false, 232},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Both files are removed first so ListGone serves neither the list nor its signature.
        std::filesystem::remove(list);
        std::filesystem::remove(list + ".minisig");
        if (step.listServed)
            m_server.WriteFile("update/revoked-keys.txt", "# the old build machine\n" + maker.IdText() + "\n");
        if (step.listSigner == Signer::Stranger) {
            EXPECT_TRUE(m_stranger.Sign(list));
        }
        VersionCheck check(m_clock, kEngineVersion);
        EXPECT_EQ(check.Run(*m_callback, true).result, step.result);
    }
    // The same files are republished, signed by the successor, under a new manifest version.
    publish({kNews}, Signer::Stranger);
    VersionCheck check(m_clock, kEngineVersion);
    EXPECT_EQ(check.Run(*m_callback, true).result, 110) << "the successor's signature is taken";
}

// Servers that drip what they send: each check ends within its limits (the
// documents' 30 s in all, the files' minimum rate) with 231, and changes no
// file. The clock runs a hundred times faster than real time, so the limits
// are reached in well under a second while the server sends 2 bytes a second.
TEST_F(WebUpdateTest, ADrippingServerEndsTheCheckWithinItsLimitsAndChangesNothing) {
    // 8000 bytes at 2 bytes a second would take 4000 seconds of real time.
    const PublishedFile largeNews{"pages/news.htm", std::string(8000, 'n')};
    struct Case {
        const char* name;
        const char* dripping;
        bool dateMoves; // the version document came
    } cases[] = {
        {"VersionDocument", "/update/version.xml", false},
        {"Manifest", "/update/manifest.xml", true},
        {"Signature", "/update/manifest.xml.minisig", true},
        {"File", "/update/files/*", true},
    };
    serveVersions({"2.0.1.7 current manifest.xml"});
    publish({largeNews});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Clears the last date so the dateMoves check sees only this case.
        writeSettings();
        // The rule replaces the previous case's rule, so only one path drips at a time.
        m_server.SetRules(std::string(test.dripping) + " throttle=2\n");
        const std::map<std::string, std::string> before = dataFiles();
        VersionCheck check(m_clock, kEngineVersion);
        VersionCheck::Outcome outcome;
        {
            // The driver lives only for the Run call, so m_clock runs fast only during the check.
            ClockDriver driver(m_clock, std::chrono::milliseconds(1000));
            outcome = check.Run(*m_callback, true);
        }
        EXPECT_FALSE(outcome.stop) << "a failed check lets the session run";
        EXPECT_EQ(outcome.result, 231);
        EXPECT_EQ(dataFiles(), before);
        EXPECT_EQ(setting("versioning-lastdate").empty(), !test.dateMoves);
    }
}

// A check that could not fetch the version document is not tried again
// before the back-off is over, unless forced; one that could ends it.
TEST_F(WebUpdateTest, AFailedCheckIsNotRepeatedUntilTheBackOffIsOver) {
    // The document itself is valid, but the rule below answers 503 until the Fetched step.
    serveVersions({"2.0.1.7 current"});
    m_server.SetRules("/update/version.xml status=503\n");
    // The steps treat this value as minutes: 29 minutes later is still inside the back-off, 31
    // minutes later is past it.
    writeSettings("\t<nvPair><versioning-backoff>30</versioning-backoff></nvPair>\n");
    struct Step {
        const char* name;
        uint64_t minutesLater;
        bool force;
        bool asks;
        int result;
    } steps[] = {
        {"Fails", 0, false, true, 231},
        {"WithinTheBackOff", 29, false, false, 110},
        {"ForcedWithinTheBackOff", 0, true, true, 231},
        {"BackOffOver", 31, false, true, 231},
        {"Fetched", 31, false, true, 110},
    };
    // After the failure at 0, a check 29 minutes later asks nothing and ends with 110, while a
    // forced one asks and fails again. Each of the next two steps comes 31 minutes after the one
    // before.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Clearing the rules lets the version document through for the last step.
        if (std::string(step.name) == "Fetched")
            m_server.SetRules("");
        // Minutes are turned into milliseconds for Advance.
        m_clock.Advance(step.minutesLater * 60 * 1000);
        const size_t before = requestedPaths().size();
        VersionCheck check(m_clock, kEngineVersion);
        const VersionCheck::Outcome outcome = check.Run(*m_callback, step.force);
        EXPECT_FALSE(outcome.stop);
        EXPECT_EQ(outcome.result, step.result);
        EXPECT_EQ(requestedPaths().size(), before + (step.asks ? 1 : 0));
    }
    // The fetch in the last step leaves the fail date at "0".
    EXPECT_EQ(setting("versioning-faildate"), "0") << "a fetch ends the back-off";
}

TEST_F(WebUpdateTest, TheServersIntervalIsHeldToAYear) {
    struct Case {
        const char* interval;
        const char* kept;
    } cases[] = {{"48", "48"}, {"", "0"}, {"-5", "0"}, {"99999999999999999999999", "8760"}, {"9000", "8760"}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.interval);
        serveVersions({"2.0.1.7 current"}, test.interval);
        VersionCheck check(m_clock, kEngineVersion);
        check.Run(*m_callback, true);
        EXPECT_EQ(setting("versioning-interval"), test.kept);
    }
}

// Through the engine as the program runs it: /update ends with the check's
// real result, and a required version keeps a web session from running.
class EngineWebUpdateTest : public WebUpdateTest {
protected:
    // The engine is destroyed before the base destructor shuts down the command line and stops the
    // server.
    ~EngineWebUpdateTest() override { m_engine.reset(); }

    // The engine is given QVCommandLine::get(), so it is destroyed before Shutdown resets that
    // shared object.
    void makeEngine(QVCommandLine::RunMode mode, bool webless = false) {
        m_engine.reset();
        QVCommandLine::Shutdown();
        QVCommandLine::get()->runMode = mode;
        QVCommandLine::get()->quietMode = true;
        QVCommandLine::get()->weblessMode = webless;
        m_recorder.reset();
        // The engine reports through the shared recorder, which was reset just above, so
        // completion() sees only this engine's messages.
        m_engine = std::make_unique<CEngine>(nullptr, QVCommandLine::get(), RecordingCallback::instance(), m_clock);
    }

    int completion() {
        // -1 when no CommandComplete arrives; otherwise the number of the first one recorded.
        if (!m_recorder.waitFor(Message::CommandComplete))
            return -1;
        for (const Received& message : m_recorder.messages()) {
            if (message.type == Message::CommandComplete)
                return message.number;
        }
        return -1;
    }

    std::unique_ptr<CEngine> m_engine;
};

TEST_F(EngineWebUpdateTest, UpdateEndsWithTheChecksRealResult) {
    // The entry matches whatever version this build reports, so the manifest is always selected.
    const std::string version = GetEngineVersion();
    serveVersions({version + " current manifest.xml"});
    struct Case {
        const char* name;
        Signer signer;
        bool webless;
        int result;
    } cases[] = {
        {"Signed", Signer::Maker, false, 110},
        {"Unsigned", Signer::Nobody, false, 232},
        {"NoWeb", Signer::Maker, true, 230},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case publishes a new manifest version, so the Signed case's install does not refuse
        // later ones as replays.
        publish({kNews}, test.signer);
        const size_t before = requestedPaths().size();
        makeEngine(QVCommandLine::WebUpdate, test.webless);
        m_engine->WebUpdate();
        EXPECT_EQ(completion(), test.result);
        if (test.webless) {
            EXPECT_EQ(requestedPaths().size(), before) << "no request at all";
        }
    }
    // The Signed case installed the news page, and the refused cases after it left that page as it
    // was.
    EXPECT_EQ(m_appData.read(kNews.local), kNews.content);
}

TEST_F(EngineWebUpdateTest, ARequiredVersionKeepsTheSessionFromRunning) {
    serveVersions({"999.0.0.0 forced", "0.0.0.1 forced manifest.xml"});
    publish({}, Signer::Maker, nextHead(offer("999.0.0.0", "forced")));
    makeEngine(QVCommandLine::ClientToQV);
    // missing.tws is never created. The test expects no ErrorReportScreen, because the required
    // version stops things before the session runs.
    m_engine->RunACP(FileManager::makeLocation(m_serverFolder.File("missing.tws")));
    EXPECT_EQ(completion(), 235) << "update required: never 110 for a session that did not run";
    EXPECT_EQ(confirmations("upgrade"), 0) << "quiet: answered with its default, which opens the page";
    for (const Received& message : m_recorder.messages())
        EXPECT_NE(message.type, Message::ErrorReportScreen) << "the session did not run";
    EXPECT_TRUE(Eventually([&] { return opened() == url("/update/download.html") + "\n"; })) << opened();
}

// A quit while the server holds back the version document lets go of the
// request at once instead of waiting out the transfer's stall limit (60 s):
// the program ends, and neither the update nor the session goes on.
TEST_F(EngineWebUpdateTest, AQuitWhileTheServerHoldsTheVersionDocumentEndsTheCheck) {
    // delay=60000 holds the version document back, so the quit arrives while its request is still
    // pending.
    serveVersions({"999.0.0.0 forced"});
    m_server.SetRules("/update/version.xml delay=60000\n");
    for (const QVCommandLine::RunMode mode : {QVCommandLine::WebUpdate, QVCommandLine::ClientToQV}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const size_t before = requestedPaths().size();
        makeEngine(mode);
        if (mode == QVCommandLine::WebUpdate)
            m_engine->WebUpdate();
        else
            m_engine->RunACP(FileManager::makeLocation(m_serverFolder.File("missing.tws")));
        // The quit is sent only once the server has seen the request, so it lands during the
        // transfer.
        ASSERT_TRUE(Eventually([&] { return requestedPaths().size() > before; }));
        m_engine->QuitAppReq();
        EXPECT_TRUE(m_recorder.waitFor(Message::DoQuit));
        EXPECT_EQ(confirmations("upgrade"), 0);
        EXPECT_TRUE(opened().empty());
        for (const Received& message : m_recorder.messages()) {
            // Any CommandComplete that does arrive must carry 240, in both run modes.
            if (message.type == Message::CommandComplete) {
                EXPECT_EQ(message.number, 240) << "a stopped check is never a success";
            }
        }
    }
}

} // namespace
} // namespace qvtest
