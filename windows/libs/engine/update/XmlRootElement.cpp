/*
 * Gets an XML file's root element name by parsing the whole file with a reader that keeps only the
 * first start element's name. The name is handed out only when the whole parse succeeds.
 */
#include "engine/update/XmlRootElement.h"

#include "utils/errors/Status.h"
#include "utils/files/RegularFile.h"
#include "utils/files/XmlFileReader.h"

namespace {

class RootReader : public XmlFileReader {
public:
    std::string root;

protected:
    void StartElement(const char* name, const char**) override {
        if (root.empty())
            root = name;
    }
};

} // namespace

bool XmlRootElement::Read(const FileLocation& file, std::string& root) {
    RegularFile opened(file);
    return opened.IsOpen() && Read(opened.Stream(), root);
}

bool XmlRootElement::Read(FILE* stream, std::string& root) {
    RootReader reader;
    // Rewinds first, so a stream already read from is parsed from its start; a failed seek also
    // gives false.
    if (!stream || std::fseek(stream, 0, SEEK_SET) != 0 || reader.ParseStream(stream) != Status::Success ||
        reader.root.empty())
        return false;
    root = reader.root;
    return true;
}
