/*
 * Installs the files of an accepted manifest in two phases. Apply stages each file in manifest
 * order. StageChecked validates its name, address, hash and size, downloads it into a
 * FileReplacement beside its target, and then checks its size, hash and XML root. When the current
 * file already holds that content, the replacement is dropped. Any failure clears m_staged, so no
 * pending replacement is committed. CommitAll then commits every staged file, first keeping a
 * ".previous" copy of each settings file in m_previousCopies. Reload reads the settings again,
 * puts those copies back if loading fails, and finally deletes the copies.
 */
#include "engine/update/ManifestUpdate.h"

#include "engine/core/EngineLog.h"
#include "engine/update/UpdateDownload.h"
#include "engine/update/UpdateFileName.h"
#include "engine/update/XmlRootElement.h"
#include "utils/http/WebAddress.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"
#include "utils/files/FileManager.h"
#include "utils/files/FileReplacement.h"
#include "utils/files/Sha256.h"
#include "utils/http/http.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Appended to the target's file name to form the name of the kept copy.
const char kPreviousSuffix[] = ".previous";

// Only a real answer counts: a body, a resumed body or the cache's copy.
bool fetched(int status) {
    // Any other status, including a redirect or an error page, counts as unreachable.
    return status == 200 || status == 206 || status == 304;
}

// The 20-digit limit comes before strtoull. A value that overflows saturates to its maximum and so
// fails the size cap: "67108864" (64 MiB) passes, while "67108865" does not.
bool parseSize(const std::string& text, uint64_t& size) {
    if (text.empty() || text.size() > 20 || !std::all_of(text.begin(), text.end(), ::isdigit))
        return false;
    size = std::strtoull(text.c_str(), nullptr, 10);
    return size <= ManifestUpdate::kLargestFile;
}

// The settings or the error catalogue, by its name in the data folders.
bool readsSettings(const std::string& relative) {
    if (relative == configEngine::kDefaultConfigName)
        return true;
    // Looked up on every call; when errors-file is not set, only the default configuration counts
    // as settings.
    std::string errors;
    return config::main().getValue("errors-file", errors) == Status::Success && relative == errors;
}

} // namespace

// A null replacement means the target already holds the content, and Stage then keeps nothing.
struct ManifestUpdate::Staged {
    std::string url;
    std::string relative;
    FileLocation target;
    std::unique_ptr<FileReplacement> replacement;
};

ManifestUpdate::ManifestUpdate(http& client) : m_client(client), m_dataDirectory(FileManager::SettingsDirectory()) {}

ManifestUpdate::~ManifestUpdate() = default;

// The first failure stops the loop, so the remaining files are never downloaded.
int ManifestUpdate::Apply(const Manifest& manifest) {
    for (const ManifestFile& file : manifest.Files()) {
        const int result = Stage(file);
        if (result != Status::Success) {
            // The new files go with their replacements: nothing was replaced.
            m_staged.clear();
            return result;
        }
    }
    // Reached only when every file passed its checks.
    return CommitAll();
}

int ManifestUpdate::Stage(const ManifestFile& file) {
    EngineLog::Message("checking file %s [local=%s]", file.url.c_str(), file.local.c_str());
    auto staged = std::make_unique<Staged>();
    const int result = StageChecked(file, *staged);
    // Only files that have something to write are kept for CommitAll.
    if (result == Status::Success && staged->replacement)
        m_staged.push_back(std::move(staged));
    return result;
}

// The checks that need no network come first, so a malformed entry costs no download.
int ManifestUpdate::StageChecked(const ManifestFile& file, Staged& staged) {
    auto refuse = [&](const std::string& reason) {
        EngineLog::Message("Web update - file %s refused: %s", file.local.c_str(), reason.c_str());
        return Status::UpdateFileRefused;
    };
    std::string relative;
    std::string reason;
    // Only the accepted relative name is used from here on, never the raw local text.
    if (!UpdateFileName::Accept(file.local, relative, reason))
        return refuse(reason);
    if (!WebAddress::IsWeb(file.url))
        return refuse("its address is not an http or https address");
    UpdateDownload::Digest expectedHash;
    uint64_t expectedSize = 0;
    if (!Sha256::ParseHex(file.sha256, expectedHash))
        return refuse("its sha256 is not 64 hexadecimal digits");
    if (!parseSize(file.size, expectedSize))
        return refuse("its size is not a number of bytes up to 64 MiB");
    staged.url = file.url;
    staged.relative = relative;
    staged.target = m_dataDirectory.Child(relative);
    // The folders must exist first, because the replacement is written beside the target.
    if (!FileManager::MakeFoldersBelow(m_dataDirectory, relative))
        return refuse("a folder on its way is a link or cannot be made");

    staged.replacement = std::make_unique<FileReplacement>(staged.target);
    // The download writes into the replacement and stops counting as fitting once it exceeds
    // expectedSize.
    UpdateDownload download(*staged.replacement, expectedSize);
    const int status = m_client.get(file.url, nullptr, &download);
    EngineLog::Message("HTTP response %s : %d", file.url.c_str(), status);
    // Checked before the status, so an oversized body is refused whatever the answer was.
    if (download.TooLong())
        return refuse("more than its " + file.size + " bytes arrived");
    if (!fetched(status))
        return Status::UpdateUnreachable;
    if (!download.Written()) {
        EngineLog::Message(
            "Web update - %s could not be written: %s", staged.replacement->NewFilePath().c_str(),
            std::strerror(staged.replacement->SystemError() ? staged.replacement->SystemError() : errno));
        return Status::UpdateFileUnwritable;
    }
    if (download.Received() != expectedSize || download.Hash() != expectedHash)
        return refuse("its size or SHA-256 differs from the manifest's");
    // What the program reads there now: the user's copy, else the default.
    const FileLocation current = FileManager::DataFile(relative);
    // An empty list means the file is not XML, and the root checks are skipped.
    const std::vector<std::string> roots = UpdateFileName::XmlRoots(relative);
    if (!roots.empty()) {
        std::string root;
        if (!XmlRootElement::Read(staged.replacement->Stream(), root))
            return refuse("it is not well-formed XML");
        if (std::find(roots.begin(), roots.end(), root) == roots.end())
            return refuse("its root element <" + root + "> is not one the program reads there");
        std::string oldRoot;
        // When the current file is missing or its root cannot be read, there is nothing to compare
        // against.
        if (current.Exists() && XmlRootElement::Read(current, oldRoot) && oldRoot != root)
            return refuse("its root element <" + root + "> differs from the file it would replace");
    }
    UpdateDownload::Digest currentHash;
    uint64_t currentSize = 0;
    // Example: when the user's copy already hashes to the expected SHA-256 and has the expected
    // length, the replacement is discarded and nothing is written for it. When the current file
    // cannot be hashed, the new file is written.
    if (UpdateDownload::HashFile(current, currentHash, currentSize) && currentSize == expectedSize &&
        currentHash == expectedHash)
        staged.replacement.reset(); // current: nothing to write
    return Status::Success;
}

// The previous copy must be made before the commit, because the commit replaces the target.
int ManifestUpdate::CommitAll() {
    bool settings = false;
    for (const auto& staged : m_staged) {
        if (readsSettings(staged->relative)) {
            // Kept until the new file has loaded.
            FileLocation previous = staged->target.ExtendFileName(kPreviousSuffix);
            // A stale copy is removed first, so that link does not fail on an existing name.
            FileManager::Delete(previous);
            // A hard link keeps the old content under the second name, and a copy is tried when
            // linking fails. When both fail, previous is empty, and a failed reload then deletes
            // the new file instead of restoring one.
            if (link(staged->target.Path().c_str(), previous.Path().c_str()) != 0 &&
                !FileManager::TryCopy(staged->target, previous))
                previous = FileLocation();
            m_previousCopies.emplace_back(staged->target, previous);
            settings = true;
        }
        // A failure returns at once, and the files committed before it stay in place.
        if (!staged->replacement->Commit())
            return Status::UpdateFileUnwritable;
        EngineLog::Message("Web update - %s written", staged->target.Path().c_str());
        // Only the default configuration sets the flag; the error catalogue does not.
        if (staged->relative == configEngine::kDefaultConfigName)
            m_configurationReplaced = true;
    }
    // Skipped when no settings file was touched.
    return settings ? Reload() : Status::Success;
}

int ManifestUpdate::Reload() {
    int result = config::reload();
    if (result == Status::Success) {
        EngineLog::Message("Web update - the settings were read again");
    } else {
        EngineLog::Message("Web update - the new settings do not load (%d): the previous ones are put back", result);
        // Each previous copy is renamed back over its target; a target without a copy is deleted.
        for (const auto& [target, previous] : m_previousCopies) {
            if (previous.IsEmpty())
                FileManager::Delete(target);
            else
                std::rename(previous.Path().c_str(), target.Path().c_str());
        }
        // Loads the restored files; the result of this second reload is not checked.
        config::reload();
        m_configurationReplaced = false;
        // A failed load is reported as a refusal of the update.
        result = Status::UpdateFileRefused;
    }
    // Runs after both success and restore, so no ".previous" file is left behind.
    for (const auto& copy : m_previousCopies) {
        if (!copy.second.IsEmpty())
            FileManager::Delete(copy.second);
    }
    // Emptied so that a later Apply starts with no copies.
    m_previousCopies.clear();
    return result;
}
