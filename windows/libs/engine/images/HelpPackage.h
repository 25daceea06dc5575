#pragma once

#include "engine/core/EngineExport.h"

#include "utils/files/FileLocation.h"

// The help package "dh.zpk": a two-record image whose first record holds the
// file name extension of the help document (".html") and whose second holds
// the document itself.
class QV_ENGINE_API HelpPackage {
public:
    // "dh.zpk" in the "control" folder of the application data directory.
    static FileLocation defaultLocation();

    // Writes the document to a new temporary file whose name ends with the
    // package's extension and sets out to it. The document file is created
    // exclusively; the empty temporary file its name was made from stays and
    // keeps the name reserved. 110; the image reader's result
    // when the package cannot be read (116 when it ends before its second
    // record); 115 when the extension is not a plain ".name" (it becomes part
    // of a path); 137 when the file cannot be created, 127 when it cannot be
    // written in full.
    static int unpack(const FileLocation& package, FileLocation* out);
};
