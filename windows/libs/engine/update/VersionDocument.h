#pragma once

#include "engine/core/EngineExport.h"

#include "utils/files/XmlFileReader.h"
#include "utils/http/httpDataSink.h"

#include <cstddef>
#include <string>

// One "version" element of the version document.
struct VersionEntry {
    std::string number;   // e.g. "2.0.1.7"
    std::string interval; // hours until the next check, as written
    std::string manifest; // the signed manifest of this version, as written
};

// The server's version document, read while it arrives:
//
//   <versions>
//     <version><number>2.0.1.7</number><interval>24</interval>
//       <manifest>manifest.xml</manifest></version>
//   </versions>
//
// Nobody signs it, so it only says where the manifest of the running version
// is and when to look again: the selected entry is the one of the running
// version (its exact number, else the first entry lower than it). What is
// offered and whether it is required comes from the signed manifest alone;
// the "policy" and "url" an entry may carry for older programs are passed
// over. A document that turns out malformed keeps what was read before the
// fault; one larger than kLargest is refused, so that no server can make the
// program read without end. Names are matched without namespaces.
class QV_ENGINE_API VersionDocument : public XmlFileReader, public httpDataSink {
public:
    static constexpr size_t kLargest = 1024 * 1024;

    explicit VersionDocument(std::string engineVersion);

    // The document's next piece (the http sink); false once it grows past kLargest.
    bool write(const char* data, size_t length, bool last) override;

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
    VersionEntry m_selected;
    std::string m_text;
    size_t m_received = 0;
    bool m_malformed = false;
};
