#pragma once

#include "engine/core/EngineExport.h"

#include <cstdio>
#include <string>

class FileLocation;

// The name of an XML file's root element, read with the whole file, so that
// a file that is not well-formed XML has none.
class QV_ENGINE_API XmlRootElement {
public:
    // False when the file cannot be read or is not well-formed XML.
    static bool Read(const FileLocation& file, std::string& root);
    // The same for an open file, read from its start.
    static bool Read(FILE* stream, std::string& root);
};
