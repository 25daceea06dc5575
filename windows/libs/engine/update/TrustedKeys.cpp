/*
 * Finds the folder of trusted public keys and loads each "*.pub" file in it as a minisign key,
 * leaving out keys whose id is in the revoked set. Load asks Folder afresh on each call, so the
 * environment variable is read again every time keys are loaded.
 */
#include "engine/update/TrustedKeys.h"

#include "engine/core/EngineLog.h"

#include "utils/files/FileManager.h"
#include "utils/files/RegularFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Key files are a few lines; anything longer is not one.
constexpr size_t kLargestKeyFile = 4096;

bool readSmallFile(const FileLocation& file, std::string& text) {
    FILE* stream = RegularFile::Open(file);
    if (!stream)
        return false;
    char buffer[kLargestKeyFile + 1];
    // Reading one byte more than the limit tells a file of exactly 4096 bytes, which is kept, from
    // a longer one, which is refused.
    const size_t got = std::fread(buffer, 1, sizeof buffer, stream);
    std::fclose(stream);
    if (got > kLargestKeyFile)
        return false;
    text.assign(buffer, got);
    return true;
}

} // namespace

FileLocation TrustedKeys::Folder() {
    const char* named = std::getenv("QV_TRUSTED_KEYS");
    if (named && *named)
        return FileManager::makeLocation(named);
    // Beside the program in a build tree; an installation keeps them with
    // its shared files, which only the administrator may change.
    const FileLocation beside = FileManager::ApplicationExecutablesDirectory().Child("trusted-keys");
    const FileLocation installed = FileManager::InstalledShareDirectory();
    // The folder beside the executable wins when it exists, or when there is no installed share
    // directory to fall back on; otherwise the installed one is used even if it has no such child.
    return beside.Exists() || installed.IsEmpty() ? beside : installed.Child("trusted-keys");
}

std::vector<MinisignPublicKey> TrustedKeys::Load(const std::set<std::string>& revoked) {
    std::vector<MinisignPublicKey> keys;
    for (const FileLocation& file : FileManager::FilesInDirectory(Folder(), "*.pub")) {
        std::string text;
        MinisignPublicKey key;
        if (!readSmallFile(file, text) || !MinisignPublicKey::Parse(text, key))
            EngineLog::Message("Web update - '%s' is not a public key file: passed over", file.Path().c_str());
        else if (revoked.count(key.IdText()) != 0)
            EngineLog::Message("Web update - the key %s in '%s' is revoked: no longer trusted", key.IdText().c_str(),
                               file.Path().c_str());
        else
            keys.push_back(key);
    }
    return keys;
}
