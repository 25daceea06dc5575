/*
 * Sets up a fixture that runs a real qvserver beside a private data folder and writes the
 * documents that version-check tests fetch from it. The constructor clears process-wide state: the
 * cache index, the command line and the recorder. It also makes the maker's public key the only
 * trusted key through QV_TRUSTED_KEYS, and puts a folder holding a logging xdg-open script at the
 * head of PATH. serveVersions writes the version document, and publish writes the files under
 * update/files/ with a manifest whose entries fileEntry builds, then signs that manifest.
 * requestedPaths, dataFiles, opened and confirmations read back what the server, the data folder,
 * the script and the recorder saw, so tests can compare them before and after a check.
 */
#include "WebUpdateFixture.h"

#include "engine/core/EngineMessage.h"
#include "engine/operations/QVCommandLine.h"
#include "engine/update/UtcTime.h"

#include "utils/config/config.h"
#include "utils/http/cacheIndex.h"

#include "WholeFile.h"

#include <sodium.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

namespace qvtest {

namespace {

// The url is files/ plus std::hash of the local name, the same name publish() serves the bytes
// under, so the two must stay in step. The hash is taken over content, not served, so a differing
// served copy fails its check. The listed size defaults to the content's length: for example,
// "<p>abc</p>" lists 10 unless listedSize gives "3" or "11".
std::string fileEntry(const PublishedFile& file) {
    const std::string size = file.listedSize.empty() ? std::to_string(file.content.size()) : file.listedSize;
    return "  <file><url>files/" + std::to_string(std::hash<std::string>()(file.local)) + "</url><local>" + file.local +
           "</local><sha256>" + Sha256Hex(file.content) + "</sha256><size>" + size + "</size></file>\n";
}

} // namespace

// The 32-byte digest becomes 64 hex characters plus the terminator that sodium_bin2hex writes,
// hence the buffer of 2 * sizeof digest + 1.
std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char hex[2 * sizeof digest + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

// m_serverFolder is declared before m_server, so the folder exists when the server starts on it. A
// start failure is only reported by the EXPECT below, and the test goes on.
WebUpdateTest::WebUpdateTest() : m_server(std::string(QV_BIN_DIR) + "/qvserver", m_serverFolder.Path()) {
    EXPECT_TRUE(m_server.Started()) << m_server.StartError();
    EXPECT_EQ(sodium_init() >= 0, true);
    // The cache index and the command line are process-wide, so state a previous test left in them
    // is dropped here and again in the destructor.
    cacheIndex::instance().unload();
    QVCommandLine::Shutdown();
    // The recorder is a singleton shared by m_callback and by any engine made later, so what it
    // received before is cleared first.
    m_recorder.reset();
    m_callback = Ref<EngineReporter>::Adopt(new EngineReporter(RecordingCallback::instance(), m_clock));
    // Only the m_keys folder is named, and only maker.pub is copied into it, so the stranger's
    // signature is not trusted until a test adds its key there.
    m_keysVariable.set(m_keys.Path().c_str());
    writeWholeFile(m_keys.File("maker.pub"), readWholeFile(m_maker.PublicKeyFile()));
    // Stand-in xdg-open: notes the address it was given.
    const std::string opener =
        m_commands.Write("xdg-open", "#!/bin/sh\necho \"$1\" >> " + m_commands.File("opened.txt") + "\n");
    // Without the execute bit the shell could not run the script when it is found on PATH.
    chmod(opener.c_str(), 0755);
    // PATH is cut to the commands folder and the system bin folders, so this xdg-open is found
    // first; BROWSER is then unset.
    m_path.set((m_commands.Path() + ":/usr/bin:/bin").c_str());
    m_browser.set(nullptr);
    // The page that offers and the version document point at, and that the script is expected to
    // log when a user answers yes.
    m_server.WriteFile("update/download.html", "<html>the new version</html>");
    // writeSettings also calls config::shutdown, so the test's first config::main() reads these
    // settings.
    writeSettings();
}

// Repeats the constructor's reset so no process-wide state carries into the next test.
WebUpdateTest::~WebUpdateTest() {
    cacheIndex::instance().unload();
    QVCommandLine::Shutdown();
}

// versioning-url names this server's /update/version.xml. extraPairs is pasted as raw XML just
// before the closing tag, so callers pass whole <nvPair> lines.
std::string WebUpdateTest::settingsText(const std::string& extraPairs) const {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<configuration version='0.2'>\n"
           "\t<nvPair><cache-location>cache</cache-location></nvPair>\n"
           "\t<nvPair><errors-file>control/errors.xml</errors-file></nvPair>\n"
           "\t<nvPair><versioning-url>" +
           url("/update/version.xml") +
           "</versioning-url></nvPair>\n"
           "\t<nvPair><progress-text-versioning>Looking for a newer Quorva...</progress-text-versioning></nvPair>\n"
           "\t<nvPair><confirm-dlg-upgrade-title>upgrade</confirm-dlg-upgrade-title></nvPair>\n"
           "\t<nvPair><confirm-dlg-recommend-title>recommend</confirm-dlg-recommend-title></nvPair>\n" +
           extraPairs + "</configuration>\n";
}

void WebUpdateTest::writeSettings(const std::string& extraPairs) {
    // The settings name this errors file, which gives result 110 a title.
    m_appData.write("control/base.config.xml", settingsText(extraPairs));
    m_appData.write("control/errors.xml", "<errors><error><value>110</value><title>Done</title></error></errors>\n");
    // Removing the .updates.xml beside the settings drops values saved by earlier checks, such as
    // the last check's date. config::shutdown then drops the loaded copy so the next read sees the
    // rewrite.
    std::filesystem::remove(m_appData.dataDirectory().Path() + "/control/base.config.xml.updates.xml");
    config::shutdown();
}

void WebUpdateTest::serveVersions(const std::vector<std::string>& entries, const std::string& interval) {
    std::string document = "<?xml version=\"1.0\"?>\n<versions>\n";
    for (const std::string& line : entries) {
        std::istringstream words(line);
        std::string number, policy, manifest;
        words >> number >> policy >> manifest;
        document += "  <version><number>" + number + "</number><policy>" + policy + "</policy><url>" +
                    url("/update/download.html") + "</url><interval>" + interval + "</interval><manifest>" + manifest +
                    "</manifest></version>\n";
    }
    m_server.WriteFile("update/version.xml", document + "</versions>\n");
}

std::string WebUpdateTest::manifestHead(uint64_t version, int64_t expires, const std::string& origin) {
    return "  <version>" + std::to_string(version) + "</version>\n  <expires>" + UtcTime::Format(expires) +
           "</expires>\n  <origin>" + origin + "</origin>\n";
}

// The pre-increment gives 1 on the first call and one more on each later call, so default heads
// always rise. manifestHead calls with explicit numbers do not move this counter.
std::string WebUpdateTest::nextHead(const std::string& more) {
    constexpr int64_t kMonth = 30 * 24 * 3600;
    return manifestHead(++m_lastManifestVersion, m_clock.UnixTime() + kMonth, url("/update/version.xml")) + more;
}

std::string WebUpdateTest::offer(const std::string& number, const std::string& policy) const {
    return "  <program><number>" + number + "</number><url>" + url("/update/download.html") + "</url><policy>" +
           policy + "</policy></program>\n";
}

// An empty head means nextHead(), which uses up a version number. Each file's bytes, or its served
// bytes when given, go under the hashed name fileEntry lists.
void WebUpdateTest::publish(const std::vector<PublishedFile>& files, Signer signer, const std::string& head) {
    std::string manifest = "<?xml version=\"1.0\"?>\n<manifest>\n";
    manifest += head.empty() ? nextHead() : head;
    for (const PublishedFile& file : files) {
        manifest += fileEntry(file);
        m_server.WriteFile("update/files/" + std::to_string(std::hash<std::string>()(file.local)),
                           file.served.empty() ? file.content : file.served);
    }
    m_server.WriteFile("update/manifest.xml", manifest + "</manifest>\n");
    const std::string manifestFile = (m_server.Root() / "update/manifest.xml").string();
    // The previous signature is removed first so a Signer::Nobody publish serves no .minisig at
    // all.
    std::filesystem::remove(manifestFile + ".minisig");
    if (signer != Signer::Nobody) {
        EXPECT_TRUE((signer == Signer::Maker ? m_maker : m_stranger).Sign(manifestFile));
    }
}

// rfind with position 0 is a prefix test; requests outside /update/ are not counted.
std::vector<std::string> WebUpdateTest::requestedPaths() const {
    std::vector<std::string> paths;
    for (const auto& request : m_server.Requests()) {
        if (request.Path().rfind("/update/", 0) == 0)
            paths.push_back(request.Path());
    }
    return paths;
}

std::map<std::string, std::string> WebUpdateTest::dataFiles() const {
    std::map<std::string, std::string> files;
    const std::filesystem::path root = m_appData.dataDirectory().Path();
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = std::filesystem::relative(item.path(), root).string();
        // 12 is the length of ".updates.xml"; requiring more than 12 characters leaves a file
        // named exactly that in the result.
        const bool ownSettings =
            relative.size() > 12 && relative.compare(relative.size() - 12, 12, ".updates.xml") == 0;
        const bool ownState = relative == "update-state";
        // Paths relative to the data folder are the keys, so two snapshots compare equal only when
        // the same files hold the same bytes.
        if (item.is_regular_file() && relative.rfind("cache/", 0) != 0 && !ownSettings && !ownState)
            files[relative] = readWholeFile(item.path().string());
    }
    return files;
}

std::string WebUpdateTest::opened() const {
    // Empty when the script never ran and so never created the file.
    return std::filesystem::exists(m_commands.File("opened.txt")) ? readWholeFile(m_commands.File("opened.txt")) : "";
}

// Only ConfirmScreen messages with exactly this title are counted, across everything recorded
// since the last reset.
int WebUpdateTest::confirmations(const std::string& title) {
    int count = 0;
    for (const Received& message : m_recorder.messages()) {
        if (message.type == Message::ConfirmScreen && message.title == title)
            ++count;
    }
    return count;
}

} // namespace qvtest
