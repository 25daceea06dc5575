#pragma once

#include "engine/core/EngineExport.h"

#include "utils/files/XmlFileReader.h"

#include <cstddef>
#include <string>
#include <vector>

// One "file" element of a manifest, its texts as written (the address
// already resolved against the manifest's own).
struct ManifestFile {
    std::string url;
    std::string local;  // a path below the application data directory
    std::string sha256; // the file's SHA-256, in hexadecimal
    std::string size;   // the file's length in bytes, in decimal
};

// The files of a version, in document order:
//
//   <manifest>
//     <file><url>files/base.config.xml</url><local>control/base.config.xml</local>
//       <sha256>9f86d0...</sha256><size>5120</size></file>
//   </manifest>
//
// Only a manifest whose signature was checked is parsed (ManifestSignature).
// A malformed manifest keeps the files read before the fault. Names are
// matched without namespaces.
class QV_ENGINE_API Manifest : public XmlFileReader {
public:
    // Manifests are held whole for their signature check, so they are kept small.
    static constexpr size_t kLargest = 1024 * 1024;

    explicit Manifest(std::string manifestUrl);

    // Reads the whole manifest: 110, or 127 when it is not well-formed (the
    // files before the fault are kept).
    int Parse(const std::string& text);

    const std::vector<ManifestFile>& Files() const { return m_files; }

protected:
    void StartElement(const char* name, const char** attributes) override;
    void EndElement(const char* name) override;
    void CharacterData(const char* text, int length) override;

private:
    std::string m_manifestUrl;
    std::vector<ManifestFile> m_files;
    ManifestFile m_file;
    std::string m_text;
};
