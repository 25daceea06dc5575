#include "engine/update/XmlRootElement.h"

#include "utils/errors/Status.h"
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
    RootReader reader;
    if (reader.ParseFile(file) != Status::Success || reader.root.empty())
        return false;
    root = reader.root;
    return true;
}
