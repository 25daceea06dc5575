/*
 * Walks the records of an image file with a ZPKReader, handing each one to the visitor until the
 * end record, a failed read or the visitor's Stop.
 */
#include "engine/images/ZPKRecordSource.h"

#include "engine/images/ZPKReader.h"

#include "utils/errors/Status.h"

int ZPKRecordSource::ForEach(const FileLocation& image, Content content, const Visitor& visit) const {
    ZPKReader reader;
    int result = reader.open(image);
    if (result != Status::Success)
        return result;
    // Any Content other than WithData reads record headers only.
    const ZPKReader::RecordContent what =
        content == Content::WithData ? ZPKReader::RecordContent::WithData : ZPKReader::RecordContent::HeaderOnly;
    for (;;) {
        Ref<ZPKRecord> record;
        bool end = false;
        result = reader.readRecord(what, record, end);
        if (result != Status::Success || end)
            return result;
        // A Stop from the visitor ends the walk with Success, not with the reader's status.
        if (visit(*record) == Next::Stop)
            return Status::Success;
    }
}
