#pragma once

#include "engine/core/EngineExport.h"

#include <string>
#include <vector>

// Where a manifest may put a file: a relative path below the application data
// directory, in a folder the program keeps there and with an extension it
// keeps there (settings, catalogues, help and descriptor files, pages), never
// a program, a library, the log, the cache or the settings the program writes
// itself.
class QV_ENGINE_API UpdateFileName {
public:
    // The path below the data directory for a manifest's name ("\" read as
    // "/"); false with the reason when the name is refused: empty, absolute,
    // with an empty, ".", ".." or drive component, or outside the folders and
    // extensions above.
    static bool Accept(const std::string& local, std::string& relative, std::string& reason);

    // The root elements a file at that path may have when it is XML; empty
    // for files that are not XML.
    static std::vector<std::string> XmlRoots(const std::string& relative);
};
