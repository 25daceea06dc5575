/*
 * Parses a flash descriptor XML file into a FlashDescriptor through callbacks from an XML reader.
 * StartElement gives each element a role from its parent's role and its local name, and BeginFrame
 * opens lists and records base and unit attributes. Character data collects in a bounded buffer,
 * and EndElement hands the popped frame to FinishFrame, which stores the values into the most
 * recently opened list. Frames on a stack carry per-element state such as an address awaiting its
 * data or a sector's start, size and repeat. Exceeding the limits on lists, sectors, strobes or
 * number width refuses the file.
 */
#include "engine/station/FlashDescriptorParser.h"

#include "engine/station/DescriptorNumber.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"
#include "utils/files/FileManager.h"
#include "utils/log/CLogger.h"
#include "utils/log/CLoggerMgr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kMainLog = "QV2002.twx";

// An absent or unknown Target counts as any station; each name's index equals its FlashTarget
// value.
FlashTarget TargetFromText(const char* text) {
    static const char* const kNames[] = {"QV2001 Only", "QV2002 Only", "QV Any", "ZelPort", "ACP Only", "None"};
    for (int index = 0; text != nullptr && index < 6; ++index) {
        if (std::strcmp(text, kNames[index]) == 0) {
            return static_cast<FlashTarget>(index);
        }
    }
    return kTargetQVAny;
}

// The index of text in names, or -1.
template <size_t Count>
int IndexOf(const char* const (&names)[Count], const std::string& text) {
    for (size_t index = 0; index < Count; ++index) {
        if (text == names[index]) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

// Indexed by FlashSequenceIndex, so the order must match that enum.
const char* const kSequenceNames[kFlashSequenceCount] = {
    "SeqGetID",
    "SeqGetSubID",
    "SeqReadArray",
    "SeqProgramByte",
    "SeqEraseChip",
    "SeqEraseSector",
    "SeqReadStatus",
    "SeqResetStatus",
    "SeqWriteCompleteStatus",
    "SeqEraseCompleteStatus",
    "SeqMBWEntry",
    "SeqMBWExit",
    "SeqMBWSize",
    "SeqMBWFlags",
    "SeqMBWBytePrefix",
};
// Indexed by FlashIdIndex, in the same way.
const char* const kIdNames[kFlashIdCount] = {"GetMfg", "GetPart", "GetSubPart1", "GetSubPart2"};
const char* const kZelPortNames[] = {"ZelPortType", "ZelPortWrite", "ZelPortWriteVerify", "ZelPortRead",
                                     "ZelPortErase"};
// The index of the matching name becomes the remapper value; for example, "None" gives 1, which is
// also the descriptor's default.
const char* const kRemapperNames[] = {"Any", "None", "Present"};
// In the same order as the FlashReleaseLevel values, so an index stores directly as a level.
const char* const kReleaseNames[] = {"None", "Engineering", "Internal", "Candidate", "Qualified"};

// Attributes arrive as a null-terminated array of name and value pairs; the value of the first
// pair with that name is returned, or null if there is none.
const char* Attribute(const char** attributes, const char* name) {
    for (int index = 0; attributes[index] != nullptr; index += 2) {
        if (std::strcmp(attributes[index], name) == 0) {
            return attributes[index + 1];
        }
    }
    return nullptr;
}

void LogToMainLog(const std::string& line) {
    // When no log by that name is found, the line is dropped.
    if (CLogger* log = CLoggerMgr::FindLog(kMainLog)) {
        log->Message("%s", line.c_str());
    }
}

} // namespace

// What an element is, by where it stands.
enum class FlashDescriptorParser::Role {
    Ignored,
    Root,
    PartName,
    Id,
    IdGet, // index: FlashIdIndex
    Remapper,
    Qualification,
    LastModBy,
    LastModDate,
    ReleaseLevel,
    ReadWriteFlag,
    EraseDelay,
    SectorEraseDelay,
    ProgramDelay,
    SequenceList,
    Sequence, // index: FlashSequenceIndex
    Strobe,
    VerifyFlag,
    SequenceReadWriteFlag,
    FillRam,
    ZelPort, // index into kZelPortNames
    SectorList,
    ChipSelect,
    Sector,
    Start,
    Size,
    Repeat,
    PairNumber, // Address or Data in a Get element or a Strobe
};

struct FlashDescriptorParser::Frame {
    Role role = Role::Ignored;
    int index = 0;
    std::string base;
    std::string unit;
    // Address/data pairs: how many numbers arrived, and the first.
    int pairNumbers = 0;
    uint32_t pairAddress = 0;
    // A Sector's values.
    uint32_t start = 0;
    uint32_t size = 0;
    int64_t repeat = 1;
};

FlashDescriptorParser::FlashDescriptorParser(std::string fileName)
    : XmlFileReader(Namespaces::On),
      m_fileName(std::move(fileName)),
      m_descriptor(std::make_unique<FlashDescriptor>()) {
    // Caps the input the reader accepts at kMaxFileSize.
    SetSizeLimit(kMaxFileSize);
}

FlashDescriptorParser::~FlashDescriptorParser() = default;

bool FlashDescriptorParser::Feed(const char* data, size_t length, bool final) {
    // Input may arrive in chunks; final marks the last one.
    return ParseChunk(data, length, final) == Status::Success;
}

std::string FlashDescriptorParser::FailureMessage() const {
    char line[1024];
    // Refusals, which come from this parser's own limits, and XML errors get different wording;
    // both give the file, the reader's error text and its line.
    if (m_refused) {
        std::snprintf(line, sizeof(line), "Flash descriptor %s refused: %s at line %d", m_fileName.c_str(),
                      ErrorText().c_str(), ErrorLine());
    } else {
        std::snprintf(line, sizeof(line), "XML Parser error in file %s : %s at line %d", m_fileName.c_str(),
                      ErrorText().c_str(), ErrorLine());
    }
    return line;
}

std::unique_ptr<FlashDescriptor> FlashDescriptorParser::Finish() {
    // After any failure, or on a second call once the descriptor has been moved out, nothing is
    // returned.
    if (Failed() || !m_descriptor) {
        return nullptr;
    }
    SetFillBytes();
    return std::move(m_descriptor);
}

void FlashDescriptorParser::Refuse(const std::string& reason) {
    // Only a failure that comes first marks the parse as refused, so a refusal after an XML error
    // keeps the XML wording.
    m_refused = m_refused || !Failed();
    Fail(reason);
}

void FlashDescriptorParser::SetFillBytes() {
    for (FlashSequenceList& list : m_descriptor->sequenceLists) {
        for (int index = 0; index < kFlashSequenceCount; ++index) {
            // The Get ID, Get Sub ID, Program Byte, Erase Chip and Read Status records are padded
            // with 0xFF, and every other record with 0x00.
            const bool erasedFill = index == kSeqGetID || index == kSeqGetSubID || index == kSeqProgramByte ||
                                    index == kSeqEraseChip || index == kSeqReadStatus;
            list.sequences[static_cast<size_t>(index)].fillByte = erasedFill ? 0xFF : 0x00;
        }
    }
}

void FlashDescriptorParser::CharacterData(const char* text, int length) {
    // Text past kMaxText is dropped; the min keeps room at zero once the buffer is full instead of
    // wrapping.
    const size_t room = kMaxText - std::min(kMaxText, m_text.size());
    m_text.append(text, std::min(room, static_cast<size_t>(length)));
}

FlashDescriptorParser::Role FlashDescriptorParser::ChildRole(const Frame& parent, const std::string& local,
                                                             int& index) const {
    switch (parent.role) {
    case Role::Root:
        if (local == "PartName")
            return Role::PartName;
        if (local == "ID")
            return Role::Id;
        if (local == "Qualification")
            return Role::Qualification;
        if (local == "ReadWriteFlag")
            return Role::ReadWriteFlag;
        if (local == "EraseDelay")
            return Role::EraseDelay;
        if (local == "SectorEraseDelay")
            return Role::SectorEraseDelay;
        if (local == "ProgramDelay")
            return Role::ProgramDelay;
        if (local == "SequenceList")
            return Role::SequenceList;
        if (local == "SectorList")
            return Role::SectorList;
        return Role::Ignored; // Capacity too: it follows from the sectors
    case Role::Id:
        if (local == "Remapper")
            return Role::Remapper;
        index = IndexOf(kIdNames, local);
        return index >= 0 ? Role::IdGet : Role::Ignored;
    case Role::IdGet:
    case Role::Strobe:
        // Address and Data are not told apart: the first number under a holder is the address and
        // the second is the data, whatever the elements are named.
        return local == "Address" || local == "Data" ? Role::PairNumber : Role::Ignored;
    case Role::Qualification:
        if (local == "LastModBy")
            return Role::LastModBy;
        if (local == "LastModDate")
            return Role::LastModDate;
        if (local == "ReleaseLevel")
            return Role::ReleaseLevel;
        return Role::Ignored;
    case Role::SequenceList:
        index = IndexOf(kSequenceNames, local);
        if (index >= 0)
            return Role::Sequence;
        index = IndexOf(kZelPortNames, local);
        return index >= 0 ? Role::ZelPort : Role::Ignored;
    case Role::Sequence:
        if (local == "Strobe")
            return Role::Strobe;
        if (local == "VerifyFlag")
            return Role::VerifyFlag;
        if (local == "ReadWriteFlag")
            return Role::SequenceReadWriteFlag;
        if (local == "FillRAM")
            return Role::FillRam;
        return Role::Ignored;
    case Role::SectorList:
        if (local == "CS")
            return Role::ChipSelect;
        if (local == "Sector")
            return Role::Sector;
        return Role::Ignored;
    case Role::Sector:
        if (local == "Start")
            return Role::Start;
        if (local == "Size")
            return Role::Size;
        if (local == "Repeat")
            return Role::Repeat;
        return Role::Ignored;
    default:
        return Role::Ignored;
    }
}

void FlashDescriptorParser::StartElement(const char* name, const char** attributes) {
    // Text is reset at each start tag, and EndElement also clears it, so a parent sees only the
    // text after its last child.
    m_text.clear();
    Frame frame;
    if (m_stack.empty()) {
        frame.role = Role::Root; // the root's name is not checked
    } else if (m_stack.back().role != Role::Ignored) {
        const char* separator = std::strchr(name, kNamespaceSeparator);
        if (separator != nullptr && std::string(name, separator) == kFlashDescriptorNamespace) {
            frame.role = ChildRole(m_stack.back(), separator + 1, frame.index);
        }
    }
    // Every element gets a frame, ignored ones included, so each pop in EndElement pairs with its
    // start.
    BeginFrame(frame, attributes);
    m_stack.push_back(std::move(frame));
}

void FlashDescriptorParser::BeginFrame(Frame& frame, const char** attributes) {
    FlashDescriptor& descriptor = *m_descriptor;
    switch (frame.role) {
    case Role::Qualification:
    case Role::SequenceList:
    case Role::SectorList: {
        // One limit covers all three kinds of list together.
        const size_t lists =
            descriptor.qualifications.size() + descriptor.sequenceLists.size() + descriptor.sectorLists.size();
        if (lists >= kMaxLists) {
            Refuse("too many lists");
            // Marking the refused element as ignored also ignores everything inside it, so its
            // children never write to a list that was not added.
            frame.role = Role::Ignored;
            return;
        }
        if (frame.role == Role::Qualification) {
            descriptor.qualifications.push_back(
                {TargetFromText(Attribute(attributes, "Target")), "", "", kReleaseNone});
        } else if (frame.role == Role::SequenceList) {
            // emplace_back returns the new list, and its target is set from the attribute.
            descriptor.sequenceLists.emplace_back().target = TargetFromText(Attribute(attributes, "Target"));
        } else {
            descriptor.sectorLists.emplace_back();
        }
        return;
    }
    default:
        break;
    }
    // List elements take no base or unit; other elements keep theirs for the number in their own
    // text.
    const char* base = Attribute(attributes, "base");
    const char* unit = Attribute(attributes, "unit");
    frame.base = base != nullptr ? base : "";
    frame.unit = unit != nullptr ? unit : "";
}

void FlashDescriptorParser::EndElement(const char*) {
    if (m_stack.empty()) {
        return;
    }
    // The frame is popped before it is finished, so inside FinishFrame the back of the stack is
    // the parent.
    Frame frame = std::move(m_stack.back());
    m_stack.pop_back();
    // After a failure no more values are stored, but frames are still popped so the stack stays
    // balanced.
    if (!Failed()) {
        FinishFrame(frame);
    }
    m_text.clear();
}

void FlashDescriptorParser::FinishFrame(Frame& frame) {
    FlashDescriptor& descriptor = *m_descriptor;
    Frame* parent = m_stack.empty() ? nullptr : &m_stack.back();
    int index = -1;
    switch (frame.role) {
    case Role::PartName:
        descriptor.name = m_text;
        break;
    case Role::Id:
        // An ID element with no recognized Get pair in the whole descriptor marks it as matching
        // any identification.
        if (std::none_of(descriptor.idPresent.begin(), descriptor.idPresent.end(), [](uint8_t p) { return p != 0; })) {
            descriptor.anyId = 1;
        }
        break;
    case Role::Remapper:
        if ((index = IndexOf(kRemapperNames, DescriptorNumber::Trim(m_text))) >= 0) {
            descriptor.remapper = index;
        }
        break;
    case Role::LastModBy:
        // This role only arises inside a Qualification whose start added the last entry, since a
        // refused Qualification ignores its children.
        descriptor.qualifications.back().lastModifiedBy = m_text;
        break;
    case Role::LastModDate:
        descriptor.qualifications.back().lastModifiedDate = m_text;
        break;
    case Role::ReleaseLevel:
        if ((index = IndexOf(kReleaseNames, DescriptorNumber::Trim(m_text))) >= 0) {
            descriptor.qualifications.back().releaseLevel = index;
        }
        break;
    case Role::ChipSelect: {
        int64_t chipSelect = 0;
        const DescriptorNumber::Result result = DescriptorNumber::ParseDecimal(m_text, chipSelect);
        // -1 is accepted and becomes 0xFFFF, the value for every chip select. Other out-of-range
        // numbers refuse the file, and unreadable text keeps the default.
        if (result == DescriptorNumber::Result::TooLarge ||
            (result == DescriptorNumber::Result::Ok && (chipSelect < -1 || chipSelect > 0xFFFF))) {
            Refuse("chip select " + DescriptorNumber::Trim(m_text) + " does not fit 16 bits");
        } else if (result == DescriptorNumber::Result::Ok) {
            descriptor.sectorLists.back().chipSelect = static_cast<uint16_t>(chipSelect);
        }
        break;
    }
    case Role::Repeat: {
        int64_t repeat = 0;
        const DescriptorNumber::Result result = DescriptorNumber::ParseDecimal(m_text, repeat);
        // Negative or unreadable text keeps the default of 1; 0 places no sector.
        if (result == DescriptorNumber::Result::Ok && repeat >= 0) {
            parent->repeat = repeat;
        }
        break;
    }
    case Role::Sector:
        AppendSectors(frame);
        break;
    default:
        // Every other role goes to TakeNumber, which returns early for roles that hold no number.
        TakeNumber(frame, parent);
        break;
    }
}

void FlashDescriptorParser::TakeNumber(Frame& frame, Frame* parent) {
    uint32_t* target = nullptr;
    FlashDescriptor& descriptor = *m_descriptor;
    FlashSequence* sequence = nullptr;
    // VerifyFlag, ReadWriteFlag and FillRAM roles only arise directly under a Sequence, so for
    // them sequence is set.
    if (parent != nullptr && parent->role == Role::Sequence) {
        sequence = &descriptor.sequenceLists.back().sequences[static_cast<size_t>(parent->index)];
    }
    switch (frame.role) {
    case Role::ReadWriteFlag:
        target = &descriptor.readWriteFlag;
        break;
    case Role::EraseDelay:
        target = &descriptor.eraseDelay;
        break;
    case Role::SectorEraseDelay:
        target = &descriptor.sectorEraseDelay;
        break;
    case Role::ProgramDelay:
        target = &descriptor.programDelay;
        break;
    case Role::VerifyFlag:
        target = &sequence->verifyFlag;
        break;
    case Role::SequenceReadWriteFlag:
        target = &sequence->readWriteFlag;
        break;
    case Role::Start:
        // Start and Size are held in the Sector frame until the Sector ends and AppendSectors uses
        // them.
        target = &parent->start;
        break;
    case Role::Size:
        target = &parent->size;
        break;
    case Role::ZelPort: {
        FlashSequenceList& list = descriptor.sequenceLists.back();
        uint32_t* const fields[] = {&list.zelPortType, &list.zelPortWrite, &list.zelPortWriteVerify, &list.zelPortRead,
                                    &list.zelPortErase};
        // frame.index came from kZelPortNames, so it is within the five fields.
        target = fields[frame.index];
        break;
    }
    case Role::FillRam:
    case Role::PairNumber:
        break;
    default:
        return; // not a number element
    }
    uint32_t value = 0;
    const DescriptorNumber::Result result = DescriptorNumber::Parse(m_text, frame.base, frame.unit, value);
    // TooLarge refuses the file, while Ignored text leaves the field as it was.
    if (result == DescriptorNumber::Result::TooLarge) {
        Refuse("number " + DescriptorNumber::Trim(m_text) + " does not fit 32 bits");
        return;
    }
    if (result != DescriptorNumber::Result::Ok) {
        return;
    }
    if (frame.role == Role::FillRam) {
        // Only the low byte is kept; for example, 0x1AB gives 0xAB.
        sequence->fillRam = static_cast<int32_t>(value & 0xFF);
    } else if (frame.role == Role::PairNumber) {
        TakePairNumber(*parent, value);
    } else {
        *target = value;
    }
}

void FlashDescriptorParser::TakePairNumber(Frame& holder, uint32_t value) {
    // Numbers are counted across the holder's Address and Data children, and the first one is kept
    // as the address.
    if (++holder.pairNumbers == 1) {
        holder.pairAddress = value;
        return;
    }
    if (holder.pairNumbers > 2) {
        // Numbers after the second are dropped without an error.
        return; // a pair has two numbers
    }
    const FlashStrobe pair{holder.pairAddress, static_cast<uint8_t>(value)};
    FlashDescriptor& descriptor = *m_descriptor;
    if (holder.role == Role::IdGet) {
        descriptor.ids[static_cast<size_t>(holder.index)] = {pair.address, pair.data};
        descriptor.idPresent[static_cast<size_t>(holder.index)] = 1;
        return;
    }
    // The holder is a Strobe that is still on the stack; the frame below it is its Sequence, whose
    // index picks the sequence.
    const Frame& sequenceFrame = m_stack[m_stack.size() - 2];
    FlashSequence& sequence = descriptor.sequenceLists.back().sequences[static_cast<size_t>(sequenceFrame.index)];
    // Reaching the station record's strobe limit refuses the file rather than truncating the
    // sequence.
    if (sequence.strobes.size() >= podlink::kMaxStrobes) {
        Refuse(std::string(kSequenceNames[sequenceFrame.index]) + " has more than 8 strobes");
        return;
    }
    sequence.strobes.push_back(pair);
}

void FlashDescriptorParser::AppendSectors(const Frame& sector) {
    FlashSectorList& list = m_descriptor->sectorLists.back();
    uint32_t start = sector.start;
    for (int64_t copy = 0; copy < sector.repeat; ++copy) {
        // The sector count spans every list in the file.
        if (m_sectorCount >= kMaxSectors) {
            Refuse("too many sectors");
            return;
        }
        FlashSector placed{start, sector.size};
        // Start 0 places a sector right behind the one before it.
        if (placed.start == 0 && !list.sectors.empty()) {
            placed.start = list.sectors.back().start + list.sectors.back().size;
        }
        // The end is computed in 64 bits, so a sector ending past 32 bits is caught before it
        // could wrap.
        if (static_cast<uint64_t>(placed.start) + placed.size > UINT32_MAX) {
            Refuse("a sector ends past 32 bits");
            return;
        }
        list.sectors.push_back(placed);
        ++m_sectorCount;
        // An explicit start advances by the size for each copy; for example, start 0x10000, size
        // 0x8000 and repeat 3 give 0x10000, 0x18000 and 0x20000. A start of 0 stays 0, so each
        // copy chains behind the previous sector.
        if (start != 0) {
            start += sector.size;
        }
    }
}

int32_t ParseDescriptorFile(const FileLocation& file, std::unique_ptr<FlashDescriptor>& descriptor) {
    FlashDescriptorParser parser(file.Path());
    const int result = parser.ParseFile(file);
    // A file that cannot be opened is reported without logging, while every other failure logs the
    // reader's or the refusal's message.
    if (result == Status::SettingsFileUnavailable) {
        return Status::DescriptorFileUnopenable;
    }
    if (result != Status::Success) {
        LogToMainLog(parser.FailureMessage());
        return Status::DescriptorXmlError;
    }
    descriptor = parser.Finish();
    return Status::Success;
}

// The descriptors of every data folder: a web update's copy of a descriptor
// takes the place of the default of the same name.
int32_t ListDescriptorFiles(std::vector<FileLocation>& files) {
    std::string folder;
    // The folder comes from the flash-dir setting; when it cannot be read, that status is returned
    // and files is left untouched.
    const int status = config::main().getValue("flash-dir", folder);
    if (status != Status::Success) {
        return status;
    }
    files = FileManager::DataFilesIn(folder, "*.xml");
    return Status::Success;
}
