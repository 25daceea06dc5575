/*
 * Drives a visitor over a reader's data records; each record reference is scoped to one loop turn,
 * so it is released before the next read.
 */
#include "engine/images/ImageRecords.h"

#include "utils/errors/Status.h"

namespace ImageRecords {

int forEach(ZPKReader& reader, const Visitor& visit) {
    for (;;) {
        Ref<ZPKRecord> record;
        bool end = false;
        int result = reader.readRecord(ZPKReader::RecordContent::WithData, record, end);
        if (result != Status::Success || end)
            return result;
        if (visit(*record) == Next::Stop)
            return Status::Success;
    }
}

} // namespace ImageRecords
