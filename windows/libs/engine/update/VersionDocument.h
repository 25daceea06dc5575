#pragma once

#include "engine/core/EngineExport.h"

#include "utils/files/XmlFileReader.h"
#include "utils/http/httpDataSink.h"

#include <cstddef>
#include <string>

// One "version" element of the version document.
struct VersionEntry {
    enum Policy { NoPolicy = 0, Current = 1, Optional = 2, Forced = 3 };

    std::string number;   // e.g. "2.0.1.7"
    std::string url;      // the download page, as written
    std::string interval; // hours until the next check, as written
    std::string manifest; // the files of this version, as written
    int policy = NoPolicy;
};

// The server's version document, read while it arrives:
//
//   <versions>
//     <version><number>2.1.0.0</number><policy>optional</policy>
//       <url>https://.../download.html</url><interval>24</interval>
//       <manifest>manifest.xml</manifest></version>
//   </versions>
//
// As each entry completes it may become the first (what the user is
// offered) and the selected one (the entry for the running version: its
// exact number, else the first entry lower than it). A document that turns
// out malformed keeps what was read before the fault; one larger than
// kLargest is refused, so that no server can make the program read without
// end. Names are matched without namespaces.
class QV_ENGINE_API VersionDocument : public XmlFileReader, public httpDataSink {
public:
    static constexpr size_t kLargest = 1024 * 1024;

    explicit VersionDocument(std::string engineVersion);

    // The document's next piece (the http sink); false once it grows past kLargest.
    bool write(const char* data, size_t length, bool last) override;

    const VersionEntry& First() const { return m_first; }
    const VersionEntry& Selected() const { return m_selected; }
    bool HasSelection() const { return !m_selected.number.empty(); }
    // False once the parser found the document malformed.
    bool WellFormed() const { return !m_malformed; }

protected:
    void StartElement(const char* name, const char** attributes) override;
    void EndElement(const char* name) override;
    void CharacterData(const char* text, int length) override;

private:
    void Complete();

    std::string m_engineVersion;
    VersionEntry m_entry;
    VersionEntry m_first;
    VersionEntry m_selected;
    std::string m_text;
    size_t m_received = 0;
    bool m_malformed = false;
};
