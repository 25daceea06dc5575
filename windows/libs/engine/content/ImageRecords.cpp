#include "engine/content/ImageRecords.h"

#include "engine/content/ZPKStatus.h"

namespace ImageRecords {

int forEach(ZPKReader& reader, const Visitor& visit)
{
    for (;;) {
        Ref<ZPKRecord> record;
        bool end = false;
        int result = reader.readRecord(ZPKReader::RecordContent::WithData, record, end);
        if (result != ZPKStatus::Success || end)
            return result;
        if (visit(*record) == Next::Stop)
            return ZPKStatus::Success;
    }
}

} // namespace ImageRecords
