#pragma once

#include "utils/files/XmlFileReader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class configEngine;

// Reads a configuration or error catalogue file into a store. Each child of
// an "nvPair" element is one pair (its name the key, its text the value);
// each "error" element is one error record, stored flat: "<number>" as the
// record's marker, "<number><field>" for its fields and "<id>" leading to the
// number. Other elements are ignored.
//
// Settings files are small (the shipped ones hold tens of kilobytes): a file
// longer than kMaxFileSize or a value longer than kMaxValueSize is refused
// as not well-formed, so that a damaged or hostile file costs no more than
// that to read.
class ConfigFileReader : public XmlFileReader {
public:
    static constexpr uint64_t kMaxFileSize = 4 * 1024 * 1024;
    static constexpr size_t kMaxValueSize = 64 * 1024;

    // foreignFile: the name of a file of another user, whose trust settings
    // are left out (empty for root's and the user's own).
    ConfigFileReader(configEngine& store, std::string foreignFile)
        : m_store(store), m_foreignFile(std::move(foreignFile)) {
        SetSizeLimit(kMaxFileSize);
    }

protected:
    void StartElement(const char* name, const char** attributes) override;
    void EndElement(const char* name) override;
    void CharacterData(const char* text, int length) override;

private:
    enum class Container { None, Pairs, Error };

    void EndPairChild(const std::string& name);
    void EndErrorField(const std::string& name);
    bool Untrusted(const std::string& key);

    configEngine& m_store;
    std::string m_foreignFile;
    std::vector<std::string> m_open; // names of the open elements
    Container m_container = Container::None;
    size_t m_containerDepth = 0; // depth of the open nvPair/error element
    std::string m_text;          // text of the open child
    std::string m_errorNumber;   // V, the number of the error being read
};
