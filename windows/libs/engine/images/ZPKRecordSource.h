#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/ImageRecordSource.h"

// The records of a ZPK image file (either version), read with ZPKReader, for
// the layers below content/ that get it as an ImageRecordSource.
class QV_ENGINE_API ZPKRecordSource : public ImageRecordSource {
public:
    int ForEach(const FileLocation& image, Content content, const Visitor& visit) const override;
};
