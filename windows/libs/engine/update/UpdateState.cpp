/*
 * Keeps the web update's memory between runs: the newest manifest taken per versioning address and
 * the set of revoked key ids. Load reads the file from the state directory and hands the text to
 * Parse; callers change the state through RecordInstalled and Revoke, then Save rewrites every
 * line through a FileReplacement.
 */
#include "engine/update/UpdateState.h"

#include "engine/core/EngineLog.h"

#include "utils/files/FileManager.h"
#include "utils/files/FileReplacement.h"
#include "utils/files/RegularFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

const char kFileName[] = "update-state";
// A state of a few addresses and keys is a few hundred bytes.
constexpr size_t kLargest = 64 * 1024;

} // namespace

FileLocation UpdateState::File() {
    return FileManager::StateDirectory().Child(kFileName);
}

UpdateState UpdateState::Load() {
    RegularFile file(File());
    FILE* stream = file.Stream();
    if (!stream)
        return UpdateState();
    // One byte more than the limit is read, so a longer file is refused rather than cut short and
    // parsed.
    std::string text(kLargest + 1, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), stream));
    if (text.size() > kLargest) {
        EngineLog::Message("Web update - %s is larger than %zu bytes: not read", File().Path().c_str(), kLargest);
        return UpdateState();
    }
    return Parse(text);
}

UpdateState UpdateState::Parse(const std::string& text) {
    UpdateState state;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind, first, second, third;
        words >> kind >> first >> second >> third;
        // The address is the fourth word, so a manifest line needs all four; a version that is not
        // a number reads as 0, and a repeated address keeps the newer one.
        if (kind == "manifest" && !third.empty())
            state.RecordInstalled(third, {std::strtoull(first.c_str(), nullptr, 10), second});
        else if (kind == "revoked" && !first.empty())
            state.m_revoked.insert(first);
    }
    return state;
}

UpdateState::Installed UpdateState::InstalledFrom(const std::string& versioningUrl) const {
    const auto found = m_installed.find(versioningUrl);
    return found == m_installed.end() ? Installed() : found->second;
}

void UpdateState::RecordInstalled(const std::string& versioningUrl, const Installed& manifest) {
    Installed& installed = m_installed[versioningUrl];
    // Only a strictly newer version replaces: recording version 5 over 5 keeps the first digest,
    // and the entry exists as version 0 even when nothing is kept.
    if (manifest.version > installed.version)
        installed = manifest;
}

bool UpdateState::Revoke(const std::set<std::string>& keyIds) {
    const size_t before = m_revoked.size();
    m_revoked.insert(keyIds.begin(), keyIds.end());
    return m_revoked.size() != before;
}

bool UpdateState::Save() const {
    std::string text;
    for (const auto& [address, installed] : m_installed)
        text += "manifest " + std::to_string(installed.version) + " " + installed.digest + " " + address + "\n";
    for (const std::string& key : m_revoked)
        text += "revoked " + key + "\n";
    FileReplacement file(File());
    if (file.Write(text.data(), text.size()) && file.Commit())
        return true;
    EngineLog::Message("Web update - %s could not be written: %s", File().Path().c_str(),
                       std::strerror(file.SystemError() ? file.SystemError() : errno));
    return false;
}
