#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/ZPKRecord.h"
#include "engine/images/ZPKReader.h"

#include <functional>

// The loop every image operation runs over an open image: the records with
// their data, one at a time, in file order.
namespace ImageRecords {

enum class Next { Continue, Stop };
using Visitor = std::function<Next(ZPKRecord& record)>;

// Hands each data record to visit until the end record, a record that cannot
// be read, or visit answers Stop. Each record is released once visit returns.
// Returns 110 at the end record or when visit stopped; otherwise the reader's
// failure for the record that could not be read.
QV_ENGINE_API int forEach(ZPKReader& reader, const Visitor& visit);

} // namespace ImageRecords
