#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/ZPKRecord.h"

#include <functional>

class FileLocation;

// The records of a ZPK image file (either version), read with ZPKReader one
// at a time, for code that walks an image without keeping it (the
// diagnostics' final write).
class QV_ENGINE_API ZPKRecordSource {
public:
    enum class Content { HeadersOnly, WithData };
    enum class Next { Continue, Stop };
    using Visitor = std::function<Next(ZPKRecord& record)>;

    // Opens the image and hands each record before the end record to visit,
    // in file order, with its data or only its header; each record is
    // released once visit returns. 110 at the end record or when visit
    // stopped; otherwise the reader's failure (138 when the file cannot be
    // opened). May be called from any thread; calls share nothing.
    static int ForEach(const FileLocation& image, Content content, const Visitor& visit);
};
