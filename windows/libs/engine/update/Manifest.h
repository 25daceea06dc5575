#pragma once

#include "engine/core/EngineExport.h"

#include "utils/files/XmlFileReader.h"

#include <cstddef>
#include <cstdint>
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

// What a manifest says of the program itself: its newest version and that
// version's download page, what programs older than it are to do, and, when
// listed, the only program versions the whole manifest is for.
struct ManifestProgram {
    enum Policy { NoPolicy = 0, Current = 1, Optional = 2, Forced = 3 };

    std::string number; // the newest version, e.g. "3.0.0.0"
    std::string url;    // its download page, offered as written
    int policy = NoPolicy;
    std::vector<std::string> appliesTo;
};

// The signed manifest of an update, in document order:
//
//   <manifest>
//     <version>1767225600</version>
//     <expires>2026-02-01T00:00:00Z</expires>
//     <origin>https://www.tollwick.example/quorva/update/version.xml</origin>
//     <program><number>3.0.0.0</number><url>https://.../download.html</url>
//       <policy>optional</policy></program>
//     <file><url>files/base.config.xml</url><local>control/base.config.xml</local>
//       <sha256>9f86d0...</sha256><size>5120</size></file>
//   </manifest>
//
// The version (a number that grows with every publication), the expiry and
// the origin (the versioning-url the manifest was published for) are what
// keeps an old or foreign manifest from being replayed (ManifestTrust): a
// manifest without them, or with one of them twice or malformed, is refused.
// "program" is optional; "applies-to" (repeated) inside it names program
// versions. Only a manifest whose signature was checked is parsed
// (ManifestSignature). Names are matched without namespaces; elements the
// program does not know are passed over.
class QV_ENGINE_API Manifest : public XmlFileReader {
public:
    // Manifests are held whole for their signature check, so they are kept small.
    static constexpr size_t kLargest = 1024 * 1024;

    explicit Manifest(std::string manifestUrl);

    // Reads the whole manifest: 110; 127 when it is not well-formed (the
    // files before the fault are kept); 233 when it is not a manifest or a
    // field is missing, repeated or malformed (Problem() says which).
    int Parse(const std::string& text);
    const std::string& Problem() const { return m_problem; }

    uint64_t Version() const { return m_version; }
    int64_t Expires() const { return m_expires; }
    const std::string& Origin() const { return m_origin; }
    const ManifestProgram& Program() const { return m_program; }
    const std::vector<ManifestFile>& Files() const { return m_files; }

    // The policy word's value; NoPolicy for any other text.
    static int PolicyOf(const std::string& word);

protected:
    void StartElement(const char* name, const char** attributes) override;
    void EndElement(const char* name) override;
    void CharacterData(const char* text, int length) override;

private:
    void TopLevelField(const std::string& name);
    void ProgramField(const std::string& name);
    void FileField(const std::string& name);
    // Notes the first problem only.
    void Refuse(const std::string& problem);

    std::string m_manifestUrl;
    std::vector<std::string> m_open; // the elements open, outermost first
    std::vector<std::string> m_seen; // top-level fields seen once already
    uint64_t m_version = 0;
    int64_t m_expires = 0;
    std::string m_origin;
    ManifestProgram m_program;
    std::vector<ManifestFile> m_files;
    ManifestFile m_file;
    std::string m_text;
    std::string m_problem;
};
