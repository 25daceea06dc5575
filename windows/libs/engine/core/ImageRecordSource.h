#pragma once

#include "engine/core/ZPKRecord.h"

#include <functional>

class FileLocation;

// The records of an image file, for code below the content layer that must
// read one (the diagnostics' final write): the image format lives in
// content/, which implements this (ZPKRecordSource) and hands it down.
class ImageRecordSource {
public:
    enum class Content { HeadersOnly, WithData };
    enum class Next { Continue, Stop };
    using Visitor = std::function<Next(ZPKRecord& record)>;

    virtual ~ImageRecordSource() = default;

    // Opens the image and hands each record before the end record to visit,
    // in file order, with its data or only its header; each record is
    // released once visit returns. 110 at the end record or when visit
    // stopped; otherwise the reader's failure (138 when the file cannot be
    // opened). May be called from any thread; calls share nothing.
    virtual int ForEach(const FileLocation& image, Content content, const Visitor& visit) const = 0;
};
