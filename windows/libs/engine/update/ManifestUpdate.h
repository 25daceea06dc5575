#pragma once

#include "engine/core/EngineExport.h"
#include "engine/update/Manifest.h"

#include "utils/files/FileLocation.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class FileReplacement;
class http;

// Brings the files of a signed manifest into the user's settings folder
// (FileManager::SettingsDirectory), where they take the place of the default
// data of the same name.
// Every file is downloaded (through the HTTP cache, so a file that did not
// change costs a conditional request) into a new file beside its place and
// checked: its name, its size and SHA-256 against the manifest, and an XML
// file must be well-formed with the root element the program expects there
// (and of the file it takes the place of),
// so that a page a captive portal answers with can never take a settings
// file's place. Only when every file passed are the changed ones renamed
// over their places; one refusal leaves every file as it was. A file that
// already holds the manifest's content (the user's copy or the default) is
// not written.
//
// When the settings or the error catalogue were replaced, the stores are read
// again (config::reload); the previous copy is kept until the new one has
// loaded, and put back when it does not.
class QV_ENGINE_API ManifestUpdate {
public:
    // Files larger than this are refused whatever the manifest says.
    static constexpr uint64_t kLargestFile = 64ull * 1024 * 1024;

    explicit ManifestUpdate(http& client);
    ~ManifestUpdate();

    // 110 when every file is current; otherwise the first failure: 233 a
    // file refused, 231 a file could not be fetched, 234 a file could not be
    // written.
    int Apply(const Manifest& manifest);

    // The program's settings file was replaced (and read again).
    bool ConfigurationReplaced() const { return m_configurationReplaced; }

private:
    struct Staged;

    int Stage(const ManifestFile& file);
    int StageChecked(const ManifestFile& file, Staged& staged);
    int CommitAll();
    int Reload();

    http& m_client;
    FileLocation m_dataDirectory;
    std::vector<std::unique_ptr<Staged>> m_staged;
    // The settings files replaced, each with its previous copy (empty when
    // there was none), until the new ones have loaded.
    std::vector<std::pair<FileLocation, FileLocation>> m_previousCopies;
    bool m_configurationReplaced = false;
};
