#pragma once

// The status numbers of the image reader, the stream parser and the writers.
// Each has an entry in the error catalogue.
namespace ZPKStatus {

constexpr int Success = 110;
// ZPK2: the PackageId, a record header integer or its reserved bytes cut short.
constexpr int HeaderCutShort = 111;
// ZPK2: the description or notice field of the file header cut short.
constexpr int DescriptionCutShort = 112;
// ZPK1: a hexadecimal field of a record header cut short.
constexpr int FieldsCutShort = 114;
// A record header that no cartridge can hold or that contradicts itself, or
// compressed data that does not inflate to the record's length.
constexpr int RecordInvalid = 115;
// A record's stored bytes cut short.
constexpr int DataCutShort = 116;
// Fewer than 8 bytes where a magic belongs.
constexpr int MagicCutShort = 117;
// The magic is neither "ZPK00000" nor "ZPK20000" (or "ZPK20000" in the
// middle of a ZPK1 file).
constexpr int NotAnImage = 118;
// ZPK1Writer: a short write.
constexpr int ZPK1WriteShort = 119;
// Image sink: a short write (or a failed seek or close).
constexpr int SinkWriteShort = 127;
// File sink: the file cannot be created.
constexpr int SinkOpenFailed = 137;
// ZPKReader: the file cannot be opened; ZPK1Writer: it cannot be created.
constexpr int FileUnopenable = 138;
// ZPKStreamParser inside: more bytes are needed. Never leaves the parser.
constexpr int NeedMoreData = 160;

} // namespace ZPKStatus
