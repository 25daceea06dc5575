#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/WebUse.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

class Clock;
class EngineReporter;
class http;
class UpdateState;
struct ManifestProgram;

// Asks the web whether this version of the program is still current, offers
// a newer one, and brings the files of the version's signed manifest into the
// application data directory (ManifestUpdate). It runs before each web
// session, from diagnostics, and forced as the web update.
//
// The version document, which nobody signs, only says where the manifest of
// this version is and when to look again: what is offered and whether it is
// required comes from the taken manifest's program section alone.
//
// A signed manifest is taken only when it was published for this
// versioning-url, has not expired, and is not older than the newest one
// installed from there (ManifestTrust; UpdateState keeps that one's version
// and digest). Any trusted key's signature is enough for the manifest; a revocation list
// ("revoked-keys.txt" beside the version document) signed by a trusted key
// withdraws the keys it lists for good (UpdateState keeps them).
//
// A server cannot hold a check for long: the version document, the manifest
// and its signature must all be there within "versioning-timeout" seconds,
// and each file of the manifest must keep the minimum download rate
// (TransferLimit::ConfiguredRate).
//
// Settings: "versioning-url" (the version document; without it there is no
// check), "versioning-interval" (hours between checks, 0 to 8760, written
// from the document) and "versioning-lastdate" (seconds since 1970 of the
// last check that fetched the document), "versioning-faildate" (of the last
// check that could not) and "versioning-backoff" (minutes, 60 by default: an
// unforced check is not tried again before that, so that a dead or slow
// server does not delay every start), "versioning-timeout" (seconds, 30 by
// default), "progress-text-versioning".
//
// One check runs at a time; any engine thread may call.
class QV_ENGINE_API VersionCheck {
public:
    struct Outcome {
        bool stop = false; // the session must not run
        // 110, or why the check or the update failed; with stop, 240 when
        // stopped and 235 when a newer version is required (or the user
        // went to get the one offered).
        int result = 110;
    };
    // The interval is held to a year: a server cannot switch checks off.
    static constexpr long kLongestIntervalHours = 8760;
    static constexpr long kDefaultBackoffMinutes = 60;
    static constexpr long kDefaultTimeoutSeconds = 30;

    // engineVersion is the running version (GetEngineVersion); clock gives
    // the time of day. Without the web (webless mode) no check runs.
    VersionCheck(Clock& clock, std::string engineVersion, WebUse web = WebUse::Allowed);

    // stopRequested is asked while the check waits for the server: once it
    // answers true the check lets go within about a second and ends with 240
    // (the session must not run). The calling thread's own stop request.
    using StopRequested = std::function<bool()>;

    // True: the session must not run (see Outcome::stop).
    bool checkVersion(EngineReporter& callback, bool force, const StopRequested& stopRequested = {});
    Outcome Run(EngineReporter& callback, bool force, const StopRequested& stopRequested = {});

private:
    // What the check found.
    struct Found {
        int policy = 0; // ManifestProgram::Policy
        std::string offerUrl;
        std::string offerNumber;
        int result = 110;
    };

    Found Check(bool force, const StopRequested& stopRequested);
    bool IntervalRunning();
    bool BackingOff();
    void RememberFetch(bool fetched, const std::string& interval);
    int UpdateFiles(http& client, const std::string& manifestUrl, const std::string& versioningUrl,
                    ManifestProgram& program);
    void LearnRevocations(http& client, const std::string& versioningUrl, UpdateState& state);
    void Remember(int result);

    Clock& m_clock;
    const std::string m_engineVersion;
    const WebUse m_web;
    std::mutex m_running;
    // Set once a check in this process found nothing to do; later checks then
    // return at once, with its result.
    std::atomic<bool> m_nothingToDo{false};
    std::atomic<int> m_lastResult{110};
};
