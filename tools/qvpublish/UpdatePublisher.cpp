/*
 * Implements UpdatePublisher. Publish checks the request, makes the site folder and picks the
 * version. It then copies and hashes each file below "files/", writes manifest.xml from
 * ManifestText, and signs it by running minisign once per key, joining the signatures into
 * manifest.xml.minisig. With keys to revoke, the revocation list is written and signed the same
 * way. Every step returns an empty string or a message; Publish stops at the first message and
 * leaves whatever was already written.
 */
#include "UpdatePublisher.h"

#include "engine/update/RevocationList.h"
#include "engine/update/UpdateFileName.h"
#include "engine/update/UtcTime.h"
#include "utils/http/WebAddress.h"

#include "utils/files/FileManager.h"
#include "utils/files/FileReplacement.h"
#include "utils/files/Sha256.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

// Passed to posix_spawnp so that minisign runs with this process's environment.
extern char** environ;

namespace {

const char kManifestName[] = "manifest.xml";
const char kFilesFolder[] = "files/";
// Indexed by program.policy in ManifestText; entry 0 is empty.
const char* const kPolicyWords[] = {"", "current", "optional", "forced"};

bool readFile(const std::string& path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    bytes = text.str();
    // True when the stream is still good or has stopped at end of file. A file that cannot be
    // opened fails both tests.
    return file.good() || file.eof();
}

// Written beside its place below the site and renamed over it; empty, or
// what failed.
std::string writeFile(const std::string& site, const std::string& relative, const std::string& bytes) {
    const FileLocation folder = FileManager::makeLocation(site);
    const FileLocation target = folder.Child(relative);
    // The folders leading to the relative path are made first, because FileReplacement writes
    // beside the target and renames over it.
    if (!FileManager::MakeFoldersBelow(folder, relative))
        return "cannot make the folders of '" + target.Path() + "'";
    FileReplacement file(target, FileReplacement::Folder::Any);
    if (file.Write(bytes.data(), bytes.size()) && file.Commit())
        return {};
    // FileReplacement's own error number is preferred; errno is used only when it has none.
    return "cannot write '" + target.Path() + "': " + std::strerror(file.SystemError() ? file.SystemError() : errno);
}

// Only &, < and > are replaced, since ManifestText puts values into element text and writes no
// attributes.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// Runs minisign to sign the file into signatureFile; empty, or what failed.
std::string sign(const std::string& minisign, const std::string& key, const std::string& file,
                 const std::string& signatureFile, const std::string& comment) {
    // These are minisign's sign mode, secret key file, file to sign, signature output and trusted
    // comment.
    std::vector<std::string> words{minisign, "-S", "-s", key, "-m", file, "-x", signatureFile, "-t", comment};
    std::vector<char*> arguments;
    for (std::string& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    pid_t child = 0;
    // posix_spawnp looks for minisign on PATH.
    if (posix_spawnp(&child, minisign.c_str(), nullptr, nullptr, arguments.data(), environ) != 0)
        return "cannot run " + minisign + ": " + std::strerror(errno);
    int status = 0;
    // waitpid is retried when a signal interrupts it, so the child's real status is read.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal counts as a failure, the same as a non-zero exit.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return minisign + " could not sign '" + file + "' with '" + key + "'";
    return {};
}

// Signs the site's file with every key: the signatures one after another in
// "<file>.minisig", written last.
std::string signWithAll(const UpdatePublisher::Request& request, const std::string& name, const std::string& comment) {
    const std::string file = request.site + "/" + name;
    std::string signatures;
    // Each key signs into this temporary file, which is read and removed before the next key, and
    // its signature is appended to `signatures`.
    const std::string single = file + ".one.minisig";
    for (const std::string& key : request.secretKeys) {
        std::string problem = sign(request.minisign, key, file, single, comment);
        std::string signature;
        if (problem.empty() && !readFile(single, signature))
            problem = "cannot read the signature '" + single + "'";
        // The temporary file is removed whether or not signing and reading succeeded.
        std::remove(single.c_str());
        if (!problem.empty())
            return problem;
        signatures += signature;
    }
    // The combined signature file is written only after every key has signed.
    return writeFile(request.site, name + ".minisig", signatures);
}

std::string check(const UpdatePublisher::Request& request) {
    // These checks run before anything is written to the site.
    if (!WebAddress::IsWeb(request.origin))
        return "the origin <" + request.origin + "> is not an http or https address";
    if (request.secretKeys.empty())
        return "no key to sign with";
    // The download page is checked only when --offer gave a program version, and it is checked
    // with surrounding space trimmed.
    if (!request.program.number.empty() && !WebAddress::IsWeb(WebAddress::Trimmed(request.program.url)))
        return "the download page <" + request.program.url + "> is not an http or https address";
    for (const UpdatePublisher::File& file : request.files) {
        std::string relative;
        std::string reason;
        // Each local name goes through UpdateFileName::Accept; only its reason is used, and the
        // relative name it returns is ignored.
        if (!UpdateFileName::Accept(file.local, relative, reason))
            return "the program would refuse '" + file.local + "': " + reason;
    }
    return {};
}

} // namespace

uint64_t UpdatePublisher::NextVersion(const std::string& site) {
    // Starts from the time now in seconds. If the site's manifest already has that version or a
    // later one, one more is taken: now 1000 with the site at 1000 gives 1001, while the site at
    // 500 gives 1000.
    uint64_t next = static_cast<uint64_t>(std::time(nullptr));
    std::string text;
    Manifest current(kManifestName);
    // A missing or empty manifest leaves the time now as the version.
    if (readFile(site + "/" + kManifestName, text) && !text.empty()) {
        current.Parse(text);
        if (current.Version() >= next)
            next = current.Version() + 1;
    }
    return next;
}

std::string UpdatePublisher::ManifestText(const Request& request, uint64_t version,
                                          const std::vector<ManifestFile>& files) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<manifest>\n";
    text += "  <version>" + std::to_string(version) + "</version>\n";
    text += "  <expires>" + UtcTime::Format(request.expires) + "</expires>\n";
    text += "  <origin>" + escaped(request.origin) + "</origin>\n";
    const ManifestProgram& program = request.program;
    if (!program.number.empty()) {
        text += "  <program><number>" + escaped(program.number) + "</number><url>" + escaped(program.url) +
                "</url><policy>" + kPolicyWords[program.policy] + "</policy>";
        for (const std::string& older : program.appliesTo)
            text += "<applies-to>" + escaped(older) + "</applies-to>";
        text += "</program>\n";
    }
    for (const ManifestFile& file : files)
        text += "  <file><url>" + escaped(file.url) + "</url><local>" + escaped(file.local) + "</local><sha256>" +
                file.sha256 + "</sha256><size>" + file.size + "</size></file>\n";
    return text + "</manifest>\n";
}

std::string UpdatePublisher::Publish(const Request& request, uint64_t& version) {
    if (std::string problem = check(request); !problem.empty())
        return problem;
    std::error_code error;
    // A failure here is not reported directly; the writes that follow fail and name the path
    // instead.
    std::filesystem::create_directories(request.site, error);
    // A version given in the request is used as it is; NextVersion runs only for 0.
    version = request.version != 0 ? request.version : NextVersion(request.site);
    std::vector<ManifestFile> listed;
    for (const File& file : request.files) {
        std::string bytes;
        if (!readFile(file.source, bytes))
            return "cannot read '" + file.source + "'";
        // The address is the local name below "files/", so "pages/news.htm" becomes
        // "files/pages/news.htm".
        const std::string url = kFilesFolder + file.local;
        if (std::string problem = writeFile(request.site, url, bytes); !problem.empty())
            return problem;
        Sha256 hash;
        hash.Update(bytes.data(), bytes.size());
        // The hash and size are taken from the bytes read, which are the same bytes written to the
        // site.
        listed.push_back({url, file.local, Sha256::Hex(hash.Finish()), std::to_string(bytes.size())});
    }
    const std::string comment = "Quorva update manifest " + std::to_string(version);
    // The manifest is written only after every file has been copied, and is signed only once it is
    // written.
    std::string problem = writeFile(request.site, kManifestName, ManifestText(request, version, listed));
    if (problem.empty())
        problem = signWithAll(request, kManifestName, comment);
    // The revocation list is written only when keys are to be revoked, and only after the manifest
    // is signed.
    if (problem.empty() && !request.revokedKeys.empty()) {
        std::string list = "# keys no longer trusted, as minisign shows their ids\n";
        for (const std::string& key : request.revokedKeys)
            list += key + "\n";
        problem = writeFile(request.site, RevocationList::kName, list);
        if (problem.empty())
            problem = signWithAll(request, RevocationList::kName, "Quorva revoked keys");
    }
    return problem;
}
