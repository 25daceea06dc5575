#pragma once

#include "engine/core/EngineWorker.h"
#include "engine/flash/ProgressEstimator.h"
#include "engine/images/ZPK2Writer.h"

#include "utils/files/FileLocation.h"
#include "utils/files/FileReplacement.h"

#include <cstdint>
#include <map>

class CartridgeServices;
class Clock;
class ZPKReader;

// Rewrites an image file in the other format version, in place: ZPK1 becomes
// ZPK2 and ZPK2 becomes ZPK1 ("ZPKConverter").
//
// The converted image is written to a new file beside the original and
// flushed to the disk; only then does it replace the original, in one rename.
// A failure at any point (an unreadable record, a full disk) leaves the
// original as it was and removes the new file.
//
// Converted ZPK2 images carry no PackageId and no description: the worker's
// writer keeps its defaults for every run.
class QV_ENGINE_API ZPKConverter : public EngineWorker {
public:
    ZPKConverter(Ref<EngineReporter> callback, CartridgeServices& services, Clock& clock);

protected:
    int body() override;

private:
    using RecordData = std::map<uint32_t, Ref<SharedBytes>>;

    int convertToZPK2(ZPKReader& reader, FileReplacement& target);
    int convertToZPK1(ZPKReader& reader, FileReplacement& target);
    int readForZPK1(ZPKReader& reader, RecordData& records);
    int writeZPK1(const RecordData& records, FileReplacement& target);
    void reportProgress();

    CartridgeServices& m_services;
    ZPK2Writer m_writer;
    ProgressEstimator m_progress;
};
