/*
 * Runs qvpublish. Its options are registered on a ToolCommandLine, and each stores into an
 * UpdatePublisher::Request or into the local days and policy. After parsing, it checks what the
 * parser cannot: the SITE operand, --origin, the pairing of --offer and --download-page, and the
 * LOCAL=FILE operands. It then computes the expiry and passes the request to
 * UpdatePublisher::Publish. Success is reported on standard output, a publishing failure on
 * standard error with code 1, and command-line refusals come from ToolCommandLine with code 2.
 */
#include "Publish.h"

#include "UpdatePublisher.h"

#include "engine/update/UtcTime.h"

#include "ToolCommandLine.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace {

constexpr int kSuccess = 0;
constexpr int kFailed = 1;
constexpr uint64_t kDefaultDays = 30;
constexpr int64_t kSecondsPerDay = 24 * 3600;

const char kUsage[] =
    "usage: qvpublish -k|--key SECRET_KEY... -o|--origin VERSIONING_URL [-e|--expires-in DAYS]\n"
    "                 [-n|--number VERSION] [--offer VERSION --download-page URL [--policy POLICY]\n"
    "                 [--applies-to VERSION]...] [--revoke KEY_ID]... SITE [LOCAL=FILE]...\n"
    "       qvpublish -h|--help | --version\n"
    "\n"
    "Publishes the files as the update of the version document at VERSIONING_URL:\n"
    "copies each FILE into SITE/files/LOCAL, writes SITE/manifest.xml with each\n"
    "file's place in the data folder (LOCAL), SHA-256 and size, and signs it with\n"
    "every minisign secret key given (several signatures in manifest.xml.minisig).\n"
    "The program takes the manifest only from VERSIONING_URL, only until it\n"
    "expires (DAYS from now, 30 by default: publish again before then), and only\n"
    "when its VERSION (the time now unless given, and always more than the\n"
    "site's last) is newer than the one it installed last.\n"
    "  --offer, --download-page  the newest version of the program and its page;\n"
    "  --policy                  what older programs do: current, optional (the\n"
    "                            user is asked, default) or forced (they stop);\n"
    "  --applies-to              the only program versions the manifest is for;\n"
    "  --revoke                  also writes and signs SITE/revoked-keys.txt: the\n"
    "                            program never trusts these keys again.\n";

bool parseCount(const std::string& text, uint64_t& value) {
    // Only plain decimal digits are taken, so a sign or spaces are refused. At most 18 digits
    // keeps the value below 10^18, well inside what strtoull returns without overflow.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18)
        return false;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

} // namespace

int Publish::run(const std::vector<std::string>& arguments) {
    ToolCommandLine commandLine("qvpublish", kUsage, m_out, m_err);
    UpdatePublisher::Request request;
    uint64_t days = kDefaultDays;
    std::string policy = "optional";
    // `text` and `list` build apply functions that keep a reference to their field, which must
    // outlive Parse. `list` appends on each use, so those options can be repeated.
    auto text = [](std::string& field) {
        return [&field](const std::string& value) {
            field = value;
            return true;
        };
    };
    auto list = [](std::vector<std::string>& field) {
        return [&field](const std::string& value) {
            field.push_back(value);
            return true;
        };
    };
    commandLine.AddValue("key", 'k', "a minisign secret key file", list(request.secretKeys));
    commandLine.AddValue("origin", 'o', "the version document's address", text(request.origin));
    commandLine.AddValue("expires-in", 'e', "a number of days",
                         [&days](const std::string& value) { return parseCount(value, days) && days > 0; });
    // Zero is refused because a request version of 0 means the version is chosen automatically.
    commandLine.AddValue("number", 'n', "a manifest version from 1 on", [&request](const std::string& value) {
        return parseCount(value, request.version) && request.version > 0;
    });
    commandLine.AddValue("offer", 0, "a program version", text(request.program.number));
    commandLine.AddValue("download-page", 0, "an address", text(request.program.url));
    // The word is stored even when it is invalid; the false return makes the parser refuse it,
    // naming the accepted words.
    commandLine.AddValue("policy", 0, "current, optional or forced", [&policy](const std::string& value) {
        policy = value;
        return Manifest::PolicyOf(value) != ManifestProgram::NoPolicy;
    });
    commandLine.AddValue("applies-to", 0, "a program version", list(request.program.appliesTo));
    commandLine.AddValue("revoke", 0, "a key id", list(request.revokedKeys));
    // A value here is the exit code of help, version or a refusal, already printed.
    if (const std::optional<int> done = commandLine.Parse(arguments))
        return *done;

    const std::vector<std::string>& operands = commandLine.Operands();
    if (operands.empty())
        return commandLine.Refuse("publish needs SITE");
    if (request.origin.empty())
        return commandLine.Refuse("--origin is needed: the manifest is taken only from the address it names");
    // The two must be given both or neither.
    if (request.program.number.empty() != request.program.url.empty())
        return commandLine.Refuse("--offer and --download-page go together");
    request.site = operands.front();
    // Each later operand is split at its first '=': "pages/a.htm=/tmp/a.htm" gives LOCAL
    // "pages/a.htm" and FILE "/tmp/a.htm". An '=' at the start (no LOCAL) or at the end (no FILE)
    // is refused.
    for (auto operand = operands.begin() + 1; operand != operands.end(); ++operand) {
        const size_t equals = operand->find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == operand->size())
            return commandLine.Refuse("'" + *operand + "' is not LOCAL=FILE");
        request.files.push_back({operand->substr(0, equals), operand->substr(equals + 1)});
    }
    // The default "optional" or the value the parser already accepted is turned into the policy
    // here.
    request.program.policy = Manifest::PolicyOf(policy);
    // The expiry is the time now plus days times 86400 seconds; the default 30 days adds
    // 2,592,000.
    request.expires = static_cast<int64_t>(std::time(nullptr)) + static_cast<int64_t>(days) * kSecondsPerDay;

    uint64_t version = 0;
    // Publish sets `version` to the number it actually wrote.
    const std::string problem = UpdatePublisher::Publish(request, version);
    if (!problem.empty()) {
        m_err << "qvpublish: " << problem << "\n";
        return kFailed;
    }
    // One signature is written per secret key, so the key count is the number of signatures.
    m_out << "published manifest version " << version << " of " << request.files.size() << " files for <"
          << request.origin << ">, expiring at " << UtcTime::Format(request.expires) << ", with "
          << request.secretKeys.size() << " signatures: " << request.site << "/manifest.xml\n";
    return kSuccess;
}
