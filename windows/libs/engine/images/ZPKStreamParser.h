#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/ZPKRecord.h"

#include "utils/errors/Status.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Parses a ZPK image (either version) that arrives in pieces of any size, as
// a download does, and hands each complete record to recordComplete.
//
// Threads and ownership: one thread (the download's) calls feed, and
// recordComplete runs on that thread, inside feed. The record passed belongs
// to the parser, which releases its reference when recordComplete returns; a
// consumer that keeps the record (for example in a queue to another thread)
// copies the Ref and so holds a reference of its own.
//
// Like ZPKReader, the parser checks every magic and length before it trusts
// it and refuses a record no cartridge can hold (115); it never allocates
// more than the bytes it was actually given. A parser is used for one stream.
class QV_ENGINE_API ZPKStreamParser {
public:
    ZPKStreamParser() = default;
    virtual ~ZPKStreamParser() = default;
    ZPKStreamParser(const ZPKStreamParser&) = delete;
    ZPKStreamParser& operator=(const ZPKStreamParser&) = delete;

    // Parses what the bytes complete. 110 (also when more bytes are needed),
    // or the stream's error: 118 (no image, or a ZPK1 record header without
    // "ZPK00000"), 115 (a refused record), or what recordBegins refused a
    // record with. An error is final: later feeds
    // return it again and parse nothing. Bytes after the end record are
    // ignored.
    int feed(const uint8_t* bytes, size_t count);
    // When the stream has ended: 110 when the end record came, the stream's
    // error, or what ZPKReader gives for a file cut at the same byte (117,
    // 111, 112, 114, 116).
    int finish() const;
    bool ended() const { return m_state == State::End; }

    // Known once the header has been parsed: the version (0 before), and for
    // ZPK2 the PackageId (0xFFFFFFFF otherwise), description and notice.
    int version() const { return m_version; }
    uint32_t packageId() const { return m_packageId; }
    const std::string& description() const { return m_description; }
    const std::string& notice() const { return m_notice; }

protected:
    // Called for every data record and once for the end record. A compressed
    // record comes with its stored bytes only: they were checked to inflate to
    // its length, but what they inflate to is not kept (data() inflates again).
    virtual void recordComplete(const Ref<ZPKRecord>& record) = 0;
    // Called for every data record whose header passed the checks, before any
    // of its data is taken: a consumer that cannot use such a record refuses
    // it here, and the status it returns ends the stream. 110 by default.
    virtual int recordBegins(const ZPKRecord& header);

private:
    enum class State { ExpectMagic, ExpectFileHeader, ExpectRecordHeader, ExpectData, ExpectPadding, End, Failed };

    int step(const uint8_t*& bytes, size_t& count);
    bool collect(const uint8_t*& bytes, size_t& count, size_t wanted);
    int parseMagic();
    int parseFileHeader();
    int parseRecordHeader();
    int takeData(const uint8_t*& bytes, size_t& count);
    void takePadding(const uint8_t*& bytes, size_t& count);
    int completeRecord();
    size_t recordHeaderSize() const;

    State m_state = State::ExpectMagic;
    int m_result = Status::Success;
    std::vector<uint8_t> m_header; // bytes of the header being collected
    Ref<ZPKRecord> m_record;       // the record whose data is arriving
    size_t m_paddingLeft = 0;
    int m_version = 0;
    uint32_t m_packageId = 0xFFFFFFFF;
    std::string m_description;
    std::string m_notice;
};
