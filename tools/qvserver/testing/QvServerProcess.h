// Runs a real qvserver process for a test: started on a free loopback port in a
// work folder of the test's own, stopped (and if need be killed) when the
// object goes. Every wait has a time-out, so a broken server fails the test
// instead of hanging it.
//
// Layout below the work folder: root/ (served), rules.txt (test rules),
// journal.txt (request journal), posted/ (the bodies of POST requests).
#pragma once

#include "ServerJournal.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvserver::testing {

// The content sites built with qvserver (<build>/sites): "sample" holds a
// writing and a reading session with their messages, image and pages.
std::filesystem::path BuiltSitesFolder();

class QvServerProcess {
public:
    // `program` is the qvserver executable; `workFolder` must exist.
    QvServerProcess(const std::filesystem::path& program, const std::filesystem::path& workFolder,
                    std::chrono::milliseconds startTimeout = std::chrono::seconds(10));
    ~QvServerProcess();
    QvServerProcess(const QvServerProcess&) = delete;
    QvServerProcess& operator=(const QvServerProcess&) = delete;

    // False (with the reason in StartError) when the server did not come up.
    bool Started() const { return port_ > 0; }
    const std::string& StartError() const { return startError_; }
    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string Url(std::string_view path) const;

    const std::filesystem::path& Root() const { return root_; }
    // Writes a file below the root (folders are created as needed).
    void WriteFile(std::string_view relativePath, std::string_view contents) const;
    // Copies a folder's content below the root, e.g. BuiltSitesFolder() to
    // serve the sample site at /sample/.
    void CopyIntoRoot(const std::filesystem::path& folder) const;
    // The sample update site copied below the root is published for this
    // server's address: its manifest is taken only from the version document
    // it names, so it is written for /update/version.xml here and signed
    // afresh with the build tree's demonstration key. False when it failed.
    bool PublishSampleUpdateHere() const;
    // Writes a content script (".tws") of the given kind ('S' writes a
    // cartridge, 'R' reads one) whose web address is this server's `path`.
    void WriteContentScript(const std::filesystem::path& script, char kind, std::string_view path) const;
    // Replaces the test rules; they apply from the next request on, with the
    // counts of first=N started afresh.
    void SetRules(std::string_view rules);

    // The journal and the kept request bodies.
    ServerJournal Journal() const { return ServerJournal(journalFile_, storeFolder_); }
    // Shorthands: the requests received so far, in order; the body of the
    // request with that journal number.
    std::vector<JournalEntry> Requests() const { return Journal().Entries(); }
    std::optional<std::string> StoredBody(std::uint64_t sequence) const { return Journal().Body(sequence); }

    // Asks the server to end; returns its exit status, or -1 if it had to be killed.
    int Stop();

private:
    void Start(const std::filesystem::path& program, std::chrono::milliseconds startTimeout);

    std::filesystem::path root_;
    std::filesystem::path rulesFile_;
    std::filesystem::path journalFile_;
    std::filesystem::path storeFolder_;
    std::uint64_t rulesWritten_ = 0;
    pid_t child_ = -1;
    int port_ = -1;
    std::string startError_;
};

} // namespace qvserver::testing
