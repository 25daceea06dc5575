#pragma once

#include "engine/core/EngineReporter.h"
#include "engine/core/RefCounted.h"

#include "utils/threads/Clock.h"

#include "MinisignKeyPair.h"
#include "QvServerProcess.h"
#include "RecordingCallback.h"
#include "ScopedEnvironment.h"
#include "TempAppData.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

// One file as the maker publishes it in a manifest.
struct PublishedFile {
    PublishedFile(std::string localName, std::string bytes, std::string servedBytes = "", std::string size = "")
        : local(std::move(localName)),
          content(std::move(bytes)),
          served(std::move(servedBytes)),
          listedSize(std::move(size)) {}

    std::string local;   // the manifest's name for it
    std::string content; // what the manifest's hash and size describe
    // What the server answers with, when it differs (a tampered copy).
    std::string served;
    // The size the manifest lists, when it differs from the content's.
    std::string listedSize;
};

// A private data folder whose settings name a version document on a real
// qvserver, the maker's key pair (trusted through QV_TRUSTED_KEYS) and a
// stranger's, and stand-in browser commands that note what they open. The
// version document lives at /update/version.xml, the manifest beside it.
class WebUpdateTest : public ::testing::Test {
protected:
    enum class Signer { Maker, Stranger, Nobody };
    static constexpr const char* kEngineVersion = "2.0.1.7";

    WebUpdateTest();
    ~WebUpdateTest() override;

    // Writes the data folder's settings: the version document's address and
    // the given extra pairs ("<nvPair>...</nvPair>" lines); values saved by
    // earlier checks are dropped.
    void writeSettings(const std::string& extraPairs = "");
    std::string settingsText(const std::string& extraPairs) const;
    // A version document with one entry per line of "number policy manifest";
    // the policy is the unsigned document's claim, which the program passes over.
    void serveVersions(const std::vector<std::string>& entries, const std::string& interval = "24");
    // Publishes the files under /update/files/ and their manifest, signed.
    // The manifest's own fields are `head` when given, else a version newer
    // than any published before, an expiry a month away and this server's
    // version document as its origin.
    void publish(const std::vector<PublishedFile>& files, Signer signer = Signer::Maker, const std::string& head = "");
    // The manifest fields of that version, expiry (seconds since 1970) and origin.
    static std::string manifestHead(uint64_t version, int64_t expires, const std::string& origin);
    // The fields publish() writes when given none, followed by `more`.
    std::string nextHead(const std::string& more = "");
    // A program section: the newest version, this server's download page and
    // what older versions are to do.
    std::string offer(const std::string& number, const std::string& policy) const;

    std::string url(const std::string& path) const { return m_server.Url(path); }
    // The requests made to paths below /update/ so far.
    std::vector<std::string> requestedPaths() const;
    // Every file below the data folder with its content, except the cache and
    // what the program saves itself (interval and date, its update state).
    std::map<std::string, std::string> dataFiles() const;
    // The addresses the stand-in browser was asked to open.
    std::string opened() const;
    // The questions asked with that title: "upgrade" (a newer version is
    // required) or "recommend" (one is offered).
    int confirmations(const std::string& title);

    TempAppData m_appData;
    TemporaryFolder m_serverFolder;
    TemporaryFolder m_commands;
    TemporaryFolder m_keys;
    qvserver::testing::QvServerProcess m_server;
    MinisignKeyPair m_maker;
    MinisignKeyPair m_stranger;
    ScopedEnvironment m_keysVariable{"QV_TRUSTED_KEYS"};
    ScopedEnvironment m_path{"PATH"};
    ScopedEnvironment m_browser{"BROWSER"};
    ManualClock m_clock;
    uint64_t m_lastManifestVersion = 0;
    RecordingCallback& m_recorder = RecordingCallback::instance();
    Ref<EngineReporter> m_callback;
};

std::string Sha256Hex(const std::string& bytes);

} // namespace qvtest
