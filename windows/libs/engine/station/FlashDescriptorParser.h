#pragma once

#include "engine/core/EngineExport.h"
#include "engine/station/FlashDescriptor.h"

#include "utils/files/FileLocation.h"
#include "utils/files/XmlFileReader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The namespace of every element of a flash descriptor file.
inline constexpr const char* kFlashDescriptorNamespace = "http://schemas.tollwick.com/quorva/FlashDescriptor/";

// Parses one descriptor file: 110 with the descriptor, 122 when the file
// cannot be opened, 123 when it is not well-formed XML or is refused (see
// FlashDescriptorParser); both failures are logged in the main log.
QV_ENGINE_API int32_t ParseDescriptorFile(const FileLocation& file, std::unique_ptr<FlashDescriptor>& descriptor);

// Every "*.xml" file in the folder of the setting "flash-dir", in directory
// order; the setting's status when it is missing.
QV_ENGINE_API int32_t ListDescriptorFiles(std::vector<FileLocation>& files);

// Reads a descriptor from XML fed in blocks, with namespace processing
// (namespace and local name joined by "!"). Elements outside the descriptor
// namespace, and known elements in places where they do not belong, are
// ignored; missing elements keep their defaults and values that cannot be
// read keep the previous value.
//
// A descriptor the station could not use safely is refused as a whole: a
// sequence with more than 8 strobes (the station record holds 8), a number
// that does not fit 32 bits, a sector that ends past 32 bits, and more lists
// or sectors than any chip has (so that a hostile file cannot make the parser
// allocate what it asks for), and so is a file longer than any descriptor
// needs to be.
class QV_ENGINE_API FlashDescriptorParser : public XmlFileReader {
public:
    // fileName is only used in messages.
    explicit FlashDescriptorParser(std::string fileName);
    ~FlashDescriptorParser() override;

    // Feeds one block; final marks the last one. False once the XML is in
    // error or the descriptor is refused; later blocks are then ignored.
    bool Feed(const char* data, size_t length, bool final);
    // After the last block: the descriptor with its fill bytes set, or null
    // after a failure.
    std::unique_ptr<FlashDescriptor> Finish();

    // The line for the main log that tells why the file failed.
    std::string FailureMessage() const;

    // Limits that no real chip comes near.
    static constexpr size_t kMaxLists = 64;
    static constexpr size_t kMaxSectors = 65536;
    static constexpr size_t kMaxText = 4096;
    static constexpr uint64_t kMaxFileSize = 1024 * 1024;

protected:
    void StartElement(const char* name, const char** attributes) override;
    void EndElement(const char* name) override;
    void CharacterData(const char* text, int length) override;

private:
    struct Frame;
    enum class Role;

    Role ChildRole(const Frame& parent, const std::string& localName, int& index) const;
    void BeginFrame(Frame& frame, const char** attributes);
    void FinishFrame(Frame& frame);
    void TakeNumber(Frame& frame, Frame* parent);
    void TakePairNumber(Frame& parent, uint32_t value);
    void AppendSectors(const Frame& sector);
    void Refuse(const std::string& reason);
    void SetFillBytes();

    std::string m_fileName;
    std::unique_ptr<FlashDescriptor> m_descriptor;
    std::vector<Frame> m_stack;
    std::string m_text;
    size_t m_sectorCount = 0;
    bool m_refused = false;
};
