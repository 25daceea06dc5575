/*
 * Decides whether a parsed, signed manifest may be taken, and what its program section asks of the
 * running version. Check tests the origin, the expiry, the version listing and the publication
 * version against the installed one, in that order. The first test that fails writes the reason,
 * and the manifest is refused. PolicyFor applies the same listing rule and then compares the
 * running version with the program's newest.
 */
#include "engine/update/ManifestTrust.h"

#include "engine/update/Manifest.h"
#include "engine/update/UtcTime.h"
#include "engine/update/VersionNumber.h"

#include "utils/errors/Status.h"

#include <algorithm>

namespace {

bool listed(const ManifestProgram& program, const std::string& engineVersion) {
    return program.appliesTo.empty() ||
           std::find(program.appliesTo.begin(), program.appliesTo.end(), engineVersion) != program.appliesTo.end();
}

} // namespace

int ManifestTrust::Check(const Manifest& manifest, const Context& context, std::string& reason) {
    // The origin must equal the versioning url exactly. An expiry equal to now is already refused.
    // An equal version passes only when both digests match, which means it is the same manifest
    // read again.
    if (manifest.Origin() != context.versioningUrl)
        reason = "it was published for <" + manifest.Origin() + ">, not for <" + context.versioningUrl + ">";
    else if (manifest.Expires() <= context.now)
        reason = "it expired at " + UtcTime::Format(manifest.Expires());
    else if (!listed(manifest.Program(), context.engineVersion))
        reason = "it is not for version " + context.engineVersion;
    else if (manifest.Version() < context.installedVersion)
        reason = "its version " + std::to_string(manifest.Version()) + " is older than the installed " +
                 std::to_string(context.installedVersion);
    else if (manifest.Version() == context.installedVersion && context.digest != context.installedDigest)
        reason = "its version " + std::to_string(manifest.Version()) + " is the installed one's, with other content";
    else
        return Status::Success;
    // Reached by every refusing branch, each of which has set the reason.
    return Status::UpdateFileRefused;
}

int ManifestTrust::PolicyFor(const ManifestProgram& program, const std::string& engineVersion) {
    if (!listed(program, engineVersion) || !VersionNumber::IsLower(engineVersion, program.number))
        return ManifestProgram::NoPolicy;
    return program.policy;
}
