#include "engine/update/VersionCheck.h"

#include "engine/core/EngineLog.h"
#include "engine/core/EngineReporter.h"
#include "engine/update/Manifest.h"
#include "engine/update/ManifestTrust.h"
#include "engine/update/ManifestUpdate.h"
#include "engine/update/RevocationList.h"
#include "engine/update/SignedDocument.h"
#include "engine/update/TrustedKeys.h"
#include "engine/update/UpdateState.h"
#include "engine/update/VersionDocument.h"
#include "utils/http/WebAddress.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"
#include "utils/files/Sha256.h"
#include "utils/http/OpenURLInBrowser.h"
#include "utils/http/TransferLimit.h"
#include "utils/http/http.h"
#include "utils/threads/Clock.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The confirmation dialogs of the dialog texts.
constexpr int kUpgradeDialog = 0;   // "upgrade-": a newer version is required
constexpr int kRecommendDialog = 1; // "recommend-": a newer version is offered
constexpr int64_t kSecondsPerHour = 3600;
constexpr int64_t kSecondsPerMinute = 60;

long heldInterval(long long hours) {
    return static_cast<long>(std::clamp<long long>(hours, 0, VersionCheck::kLongestIntervalHours));
}

// A number setting; the fallback when it is missing or negative.
long setting(const char* key, long fallback) {
    long value = 0;
    if (config::main().getValue(key, value) != Status::Success || value < 0)
        return fallback;
    return value;
}

std::string hexDigest(const std::string& text) {
    Sha256 hash;
    hash.Update(text.data(), text.size());
    return Sha256::Hex(hash.Finish());
}

void offer(const std::string& written) {
    // Taken as written, but for the blanks around it in an indented document.
    const std::string url = WebAddress::Trimmed(written);
    if (WebAddress::IsWeb(url))
        OpenURLInBrowser(url.c_str());
    else
        EngineLog::Message("Version check - the download page <%s> is not an http or https address: not opened",
                           url.c_str());
}

} // namespace

VersionCheck::VersionCheck(Clock& clock, std::string engineVersion, WebUse web)
    : m_clock(clock), m_engineVersion(std::move(engineVersion)), m_web(web) {}

bool VersionCheck::checkVersion(EngineReporter& callback, bool force, const StopRequested& stopRequested) {
    return Run(callback, force, stopRequested).stop;
}

// A session that does not run because a newer version is required (or the
// user went to get the one offered) ends with its own status, never as if it
// had run: 110 there would tell a parent the cartridge was written.
VersionCheck::Outcome VersionCheck::Run(EngineReporter& callback, bool force, const StopRequested& stopRequested) {
    std::lock_guard<std::mutex> guard(m_running);
    if (m_nothingToDo)
        return {false, m_lastResult};
    if (m_web == WebUse::None) {
        EngineLog::Message("Version check skipped, running in noweb mode");
        return {false, Status::UpdateNotChecked};
    }
    std::string text;
    config::main().getValue("progress-text-versioning", text);
    callback.SetProgressText(text.c_str());

    const Found found = Check(force, stopRequested);
    if (stopRequested && stopRequested()) {
        EngineLog::Message("Version check stopped");
        return {true, Status::Stopped};
    }
    int answer = 0;
    switch (found.policy) {
    case ManifestProgram::Optional:
        callback.ConfirmScreen(kRecommendDialog, &answer, 0);
        if (answer == 1) {
            offer(found.offerUrl);
            return {true, Status::UpdateRequired};
        }
        break;
    case ManifestProgram::Forced:
        answer = 1;
        callback.ConfirmScreen(kUpgradeDialog, &answer, 1);
        if (answer == 1)
            offer(found.offerUrl);
        return {true, Status::UpdateRequired};
    default:
        break;
    }
    Remember(found.result);
    callback.SetProgressText("");
    return {false, found.result};
}

// A check that failed is not remembered: the web update's Retry checks again.
void VersionCheck::Remember(int result) {
    m_lastResult = result;
    if (result == Status::Success)
        m_nothingToDo = true;
}

bool VersionCheck::IntervalRunning() {
    long interval = 0;
    long lastDate = 0;
    config::main().getValue("versioning-interval", interval);
    config::main().getValue("versioning-lastdate", lastDate);
    const int64_t hours = heldInterval(interval);
    if (hours == 0 && lastDate == 0)
        return false;
    // A last date in the future means the clock was set back: the interval
    // cannot be trusted to end, so it counts as over.
    const int64_t now = m_clock.UnixTime();
    if (lastDate > now)
        return false;
    return now - lastDate <= hours * kSecondsPerHour;
}

// A check that could not fetch the version document is not tried again for
// a while: a server that is down, or that answers a byte at a time, would
// otherwise hold back every start by the whole time limit. A fail date in
// the future (the clock was set back) ends the back-off.
bool VersionCheck::BackingOff() {
    const long failDate = setting("versioning-faildate", 0);
    const int64_t now = m_clock.UnixTime();
    if (failDate == 0 || failDate > now)
        return false;
    return now - failDate < setting("versioning-backoff", kDefaultBackoffMinutes) * kSecondsPerMinute;
}

// Whether the version document came: a fetch moves the interval's start and
// ends any back-off, a failure starts one.
void VersionCheck::RememberFetch(bool fetched, const std::string& interval) {
    configEngine& settings = config::main();
    const long now = static_cast<long>(m_clock.UnixTime());
    if (fetched) {
        settings.setValue("versioning-interval", heldInterval(std::strtoll(interval.c_str(), nullptr, 10)));
        settings.setValue("versioning-lastdate", now);
    }
    settings.setValue("versioning-faildate", fetched ? 0L : now);
    settings.Save();
}

VersionCheck::Found VersionCheck::Check(bool force, const StopRequested& stopRequested) {
    Found found;
    std::string url;
    if (config::main().getValue("versioning-url", url) != Status::Success || url.empty()) {
        EngineLog::Message("Version check skipped, unable to find versioning-url from configuration");
        found.policy = ManifestProgram::Current;
        found.result = Status::UpdateNotChecked;
        return found;
    }
    if (!force && IntervalRunning()) {
        EngineLog::Message("Skipping version check, check interval not expired");
        found.policy = ManifestProgram::Current;
        return found;
    }
    if (!force && BackingOff()) {
        EngineLog::Message("Skipping version check, the last one could not fetch the version document");
        found.policy = ManifestProgram::Current;
        return found;
    }
    EngineLog::Message("starting version check from %s", url.c_str());
    if (!WebAddress::IsWeb(url)) {
        EngineLog::Message("Version check - <%s> is not an http or https address", url.c_str());
        found.result = Status::UpdateNotChecked;
        return found;
    }
    http client;
    client.cancelWhen(stopRequested);
    // The documents (version document, manifest and its signature) share one
    // deadline; UpdateFiles gives the files a minimum rate instead.
    TransferLimit documents(m_clock);
    documents.SetDeadline(static_cast<uint64_t>(setting("versioning-timeout", kDefaultTimeoutSeconds)));
    client.limitBy(&documents);
    VersionDocument document(m_engineVersion);
    const int status = client.get(url, nullptr, &document);
    if (!SignedDocument::Fetched(status)) {
        EngineLog::Message("Version check - the version document was not fetched (HTTP status %d%s%s)", status,
                           documents.Tripped() ? ": " : "", documents.Reason().c_str());
        // A stop is no fault of the server's.
        if (!(stopRequested && stopRequested()))
            RememberFetch(false, "");
        found.result = Status::UpdateUnreachable;
        return found;
    }
    const VersionEntry& selected = document.Selected();
    ManifestProgram program;
    if (!document.HasSelection())
        EngineLog::Message("Version check - the document has no entry for version %s", m_engineVersion.c_str());
    else if (!selected.manifest.empty())
        found.result = UpdateFiles(client, WebAddress::Resolve(selected.manifest, url), url, program);
    RememberFetch(true, selected.interval);

    // What is offered, and whether it is required, only a signed manifest
    // that was taken says: nobody signs the version document.
    found.policy = ManifestTrust::PolicyFor(program, m_engineVersion);
    if (found.policy == ManifestProgram::Optional || found.policy == ManifestProgram::Forced) {
        found.offerUrl = program.url;
        found.offerNumber = program.number;
        EngineLog::Message("Version check - version %s is offered at <%s>", found.offerNumber.c_str(),
                           found.offerUrl.c_str());
    }
    return found;
}

// program is filled in once the manifest has been taken.
int VersionCheck::UpdateFiles(http& client, const std::string& manifestUrl, const std::string& versioningUrl,
                              ManifestProgram& program) {
    EngineLog::Message("checking manifest %s", manifestUrl.c_str());
    if (!WebAddress::IsWeb(manifestUrl)) {
        EngineLog::Message("Web update - the manifest address is not an http or https address");
        return Status::UpdateUnreachable;
    }
    UpdateState state = UpdateState::Load();
    LearnRevocations(client, versioningUrl, state);
    const std::vector<MinisignPublicKey> keys = TrustedKeys::Load(state.RevokedKeys());
    std::string text;
    std::string reason;
    const int fetched = SignedDocument::Fetch(client, manifestUrl, Manifest::kLargest, keys, text, reason);
    if (fetched != Status::Success) {
        EngineLog::Message("Web update - the manifest is refused: %s (%zu trusted keys in %s): nothing is replaced",
                           reason.c_str(), keys.size(), TrustedKeys::Folder().Path().c_str());
        return fetched;
    }
    Manifest manifest(manifestUrl);
    if (manifest.Parse(text) != Status::Success) {
        EngineLog::Message("Web update - the manifest is refused: %s: nothing is replaced",
                           manifest.Problem().empty() ? manifest.ErrorText().c_str() : manifest.Problem().c_str());
        return Status::UpdateFileRefused;
    }
    const UpdateState::Installed installed = state.InstalledFrom(versioningUrl);
    const UpdateState::Installed offered{manifest.Version(), hexDigest(text)};
    const ManifestTrust::Context context{versioningUrl,     m_clock.UnixTime(), m_engineVersion,
                                         installed.version, installed.digest,   offered.digest};
    if (ManifestTrust::Check(manifest, context, reason) != Status::Success) {
        EngineLog::Message("Web update - the manifest is refused: %s: nothing is replaced", reason.c_str());
        return Status::UpdateFileRefused;
    }
    program = manifest.Program();
    // The files may be large: they keep a minimum rate in place of the
    // documents' deadline, for as long as they come.
    TransferLimit files(m_clock);
    files.SetMinimumRate(TransferLimit::ConfiguredRate());
    client.limitBy(&files);
    ManifestUpdate update(client);
    int result = update.Apply(manifest);
    client.limitBy(nullptr);
    if (files.Tripped())
        EngineLog::Message("Web update - a file came too slowly: %s", files.Reason().c_str());
    // Only a manifest whose files are all in place counts as installed: one
    // refused half-way may be taken again once its files come whole.
    if (result == Status::Success && offered.version > installed.version) {
        state.RecordInstalled(versioningUrl, offered);
        if (!state.Save())
            result = Status::UpdateFileUnwritable;
    }
    return result;
}

// The maker's revocation list beside the version document, when it has one
// and it is signed by a key still trusted: the keys it lists are withdrawn
// for good. A list that is missing, cannot be fetched or is not signed so
// changes nothing (the manifest's own signature still has to pass).
void VersionCheck::LearnRevocations(http& client, const std::string& versioningUrl, UpdateState& state) {
    const std::string address = WebAddress::Resolve(RevocationList::kName, versioningUrl);
    std::string text;
    std::string reason;
    bool missing = false;
    const int fetched = SignedDocument::Fetch(client, address, RevocationList::kLargest,
                                              TrustedKeys::Load(state.RevokedKeys()), text, reason, &missing);
    if (fetched != Status::Success) {
        if (!missing)
            EngineLog::Message("Web update - the revocation list <%s> is passed over: %s", address.c_str(),
                               reason.c_str());
        return;
    }
    size_t malformed = 0;
    const std::set<std::string> revoked = RevocationList::Parse(text, malformed);
    if (malformed > 0)
        EngineLog::Message("Web update - %zu lines of the revocation list are no key id: passed over", malformed);
    if (state.Revoke(revoked) && !state.Save())
        EngineLog::Message("Web update - the revoked keys could not be kept for later checks");
}
