/*
 * Implements the zpktool command: it reads the command line, then lists, extracts from or creates
 * ZPK cartridge images. run registers the create options, whose callbacks fill a CreateRequest,
 * and runCommand picks the command from the first operand. list and extract read records in order
 * through ZPKReader. create loads every item into memory first, then writes ZPK1 or ZPK2 records
 * into a FileReplacement that takes the image's place only on Commit. Every error goes to the
 * error stream through failure, which returns exit code 1.
 */
#include "ZpkTool.h"

#include "engine/images/FileImageSink.h"
#include "engine/images/ZPK1Writer.h"
#include "engine/images/ZPK2Writer.h"
#include "engine/images/ZPKReader.h"

#include "utils/errors/Status.h"
#include "utils/files/FileManager.h"
#include "utils/files/FileReplacement.h"

#include "ToolCommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <map>
#include <memory>

namespace {

constexpr int kSuccess = 0;
constexpr int kFailed = 1;

const char kUsage[] =
    "usage: zpktool list IMAGE\n"
    "       zpktool create [--zpk1] [-d|--description TEXT] [-p|--package-id N] [-c|--compress]\n"
    "                      IMAGE ADDRESS:FILE|ADDRESS:=TEXT...\n"
    "       zpktool extract IMAGE INDEX OUTPUT\n"
    "       zpktool -h|--help | --version\n"
    "\n"
    "list     shows an image's version, PackageId, description and records.\n"
    "create   makes an image with one record per item, in the order given: the\n"
    "         bytes of FILE, or the TEXT itself, at ADDRESS (decimal or 0x...).\n"
    "         ZPK2 unless --zpk1; --compress stores ZPK2 records compressed\n"
    "         where that makes them smaller.\n"
    "extract  writes the data of record INDEX (0 is the first) to OUTPUT.\n";

// Short words for the image status numbers, for the tool's messages.
const char* statusMeaning(int status) {
    // The map is built once, on the first call; two statuses share the words "short write", and
    // any status missing here reads "failed".
    static const std::map<int, const char*> kMeanings = {
        {Status::ImageHeaderCutShort, "a header is cut short"},
        {Status::ImageDescriptionCutShort, "the description or notice is cut short"},
        {Status::ImageRecordFieldsCutShort, "a ZPK1 record header is cut short"},
        {Status::ImageRecordInvalid, "a record is damaged or too large for a cartridge"},
        {Status::ImageDataCutShort, "a record's data is cut short"},
        {Status::ImageMagicCutShort, "the image ends where a magic belongs"},
        {Status::NotAnImage, "not a cartridge image"},
        {Status::ImageWriteShort, "short write"},
        {Status::FileWriteShortOrXmlMalformed, "short write"},
        {Status::FetchOrFileCreateFailed, "cannot create the file"},
        {Status::ImageFileUnopenable, "cannot open the file"},
    };
    auto found = kMeanings.find(status);
    return found == kMeanings.end() ? "failed" : found->second;
}

bool parseNumber(const std::string& text, uint32_t& value) {
    // Signs are refused because strtoull would accept "-1" and wrap it to a huge value.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 reads decimal, 0x as hexadecimal and a leading 0 as octal, so "010" is 8.
    unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
    // Trailing text, an overflow in strtoull or a value above 32 bits each refuse the number.
    if (errno != 0 || *end != '\0' || parsed > 0xFFFFFFFFull)
        return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

std::string hex(uint32_t value) {
    char text[12];
    // Eight hex digits, so 43981 gives 0x0000ABCD; its ten characters and the terminating null fit
    // in 12.
    std::snprintf(text, sizeof text, "0x%08" PRIX32, value);
    return text;
}

// Reads a file whole, but no more than `limit` bytes of it. 0, or the
// system's error number.
int readFile(const std::string& path, size_t limit, std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return errno;
    char buffer[65536];
    size_t got = 0;
    // Each read asks for at most what is left under limit. The loop ends at limit or when fread
    // returns 0, and ferror then tells a read error from end of file.
    while (bytes.size() < limit &&
           (got = std::fread(buffer, 1, std::min(sizeof buffer, limit - bytes.size()), file)) > 0)
        bytes.append(buffer, got);
    const int error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    return error;
}

// Creates or truncates a file and writes the bytes. 0, or the system's error
// number.
int writeFile(const std::string& path, const void* bytes, size_t count) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return errno;
    // Flushing before fclose makes a buffered write's failure show here; the first error found is
    // the one returned.
    int error = std::fwrite(bytes, 1, count, file) == count && std::fflush(file) == 0 ? 0 : errno;
    if (std::fclose(file) != 0 && error == 0)
        error = errno;
    return error;
}

// What is wrong when a command has other than the operands it takes; empty
// when nothing is.
std::string operandProblem(const std::string& command, const std::vector<std::string>& operands,
                           const std::vector<const char*>& names) {
    // With too many operands the message names the first extra one; with too few it lists every
    // operand the command takes, for example "extract needs IMAGE INDEX OUTPUT".
    if (operands.size() > names.size())
        return "unexpected argument '" + operands[names.size()] + "'";
    if (operands.size() == names.size())
        return {};
    std::string wanted;
    for (const char* name : names)
        wanted += std::string(wanted.empty() ? "" : " ") + name;
    return command + " needs " + wanted;
}

const char* typeName(int32_t type) {
    switch (type) {
    case ZPKRecord::NewRecord:
        return "new";
    case ZPKRecord::RawData:
        return "raw";
    case ZPKRecord::CompressedData:
        return "zlib";
    default:
        return "other";
    }
}

} // namespace

int ZpkTool::run(const std::vector<std::string>& arguments) {
    ToolCommandLine commandLine("zpktool", kUsage, m_out, m_err);
    CreateRequest request;
    // The options are added before Parse, whose callbacks fill request.
    addCreateOptions(commandLine, request);
    // A value from Parse is returned at once as the exit code, and no command runs.
    if (const std::optional<int> done = commandLine.Parse(arguments))
        return *done;
    return runCommand(commandLine, request);
}

void ZpkTool::addCreateOptions(ToolCommandLine& commandLine, CreateRequest& request) {
    // The callbacks hold request by reference, so request must outlive the parsing. Each callback
    // marks optionsGiven, which list and extract refuse.
    commandLine.AddFlag("zpk1", 0, [&request] {
        request.format = Format::ZPK1;
        request.optionsGiven = true;
    });
    commandLine.AddFlag("compress", 'c', [&request] {
        request.compression = Compression::WhereSmaller;
        request.optionsGiven = true;
    });
    commandLine.AddValue("description", 'd', "a text", [&request](const std::string& text) {
        request.description = text;
        request.optionsGiven = true;
        return true;
    });
    commandLine.AddValue("package-id", 'p', "a number from 0 to 0xFFFFFFFF", [&request](const std::string& text) {
        // optionsGiven is set before parsing, so even a rejected number marks the option as given;
        // parseNumber's result tells whether the value was taken.
        request.optionsGiven = true;
        return parseNumber(text, request.packageId);
    });
}

int ZpkTool::runCommand(const ToolCommandLine& commandLine, CreateRequest& request) {
    std::vector<std::string> operands = commandLine.Operands();
    if (operands.empty())
        return commandLine.Refuse("no command: give list, create or extract");
    const std::string command = operands.front();
    // The command is removed, so the remaining operands are that command's own.
    operands.erase(operands.begin());
    if (command == "help") {
        m_out << kUsage;
        return kSuccess;
    }
    if (command == "create") {
        const std::string problem = parseItems(operands, request);
        return problem.empty() ? create(request) : commandLine.Refuse(problem);
    }
    if (command != "list" && command != "extract")
        return commandLine.Refuse("unknown command '" + command + "': give list, create or extract");
    // create was handled above, so any create option that reaches here came with list or extract.
    if (request.optionsGiven)
        return commandLine.Refuse("--zpk1, --description, --package-id and --compress go with create only");
    const bool listing = command == "list";
    const std::string problem = listing ? operandProblem(command, operands, {"IMAGE"})
                                        : operandProblem(command, operands, {"IMAGE", "INDEX", "OUTPUT"});
    if (!problem.empty())
        return commandLine.Refuse(problem);
    if (listing)
        return list(operands[0]);
    uint32_t index = 0;
    // INDEX uses the same parser as addresses, so 0x2 is accepted as record 2.
    if (!parseNumber(operands[1], index))
        return commandLine.Refuse("INDEX expects a record number (0 is the first), not '" + operands[1] + "'");
    return extract(operands[0], index, operands[2]);
}

int ZpkTool::list(const std::string& image) {
    ZPKReader reader;
    int result = reader.open(FileManager::makeLocation(image));
    if (result != Status::Success)
        return failure("cannot read '" + image + "'", result, reader.systemError());
    m_out << "image:       " << image << "\n";
    m_out << "version:     ZPK" << reader.version() << "\n";
    // Only ZPK2 images have a package id and a description.
    if (reader.version() == 2) {
        m_out << "package id:  " << hex(reader.packageId()) << "\n";
        m_out << "description: " << reader.description() << "\n";
    }
    m_out << "records:\n";
    m_out << "  index  type  address     length      stored\n";
    uint64_t total = 0;
    // The loop ends only at the end record or at a read error.
    for (unsigned index = 0;; ++index) {
        Ref<ZPKRecord> record;
        bool end = false;
        result = reader.readRecord(ZPKReader::RecordContent::WithData, record, end);
        if (result != Status::Success) {
            // What was already listed stays on standard output, followed by how far the listing
            // got; the reason goes to the error stream.
            m_out << "(the image cannot be read past record " << index << ")\n";
            return failure("cannot read '" + image + "'", result, reader.systemError());
        }
        if (end) {
            m_out << "end record after " << index << " records, " << total << " data bytes\n";
            return kSuccess;
        }
        // The total is summed in 64 bits, so it can exceed what one 32-bit length holds.
        total += record->length;
        m_out << "  " << std::setw(5) << index << "  " << std::left << std::setw(4) << typeName(record->type)
              << std::right << "  " << hex(record->address) << "  " << hex(record->length) << "  "
              << hex(record->storedLength) << "\n";
    }
}

int ZpkTool::extract(const std::string& image, uint32_t wanted, const std::string& output) {
    ZPKReader reader;
    int result = reader.open(FileManager::makeLocation(image));
    // An open failure skips the loop and reaches the read-failure message below.
    for (uint32_t index = 0; result == Status::Success; ++index) {
        Ref<ZPKRecord> record;
        bool end = false;
        // Records before the wanted one are read as headers only; only the wanted record's data is
        // loaded.
        result = reader.readRecord(
            index == wanted ? ZPKReader::RecordContent::WithData : ZPKReader::RecordContent::HeaderOnly, record, end);
        if (result != Status::Success)
            break;
        if (end) {
            // index is then the number of records, for example 3 for an image with records 0 to 2.
            m_err << "zpktool: '" << image << "' has no record " << wanted << " (it has " << index << ")\n";
            return kFailed;
        }
        if (index != wanted)
            continue;
        Ref<SharedBytes> data = record->data();
        const int error = writeFile(output, data->data(), data->size());
        // Status 0 leaves the system's error number to explain a write failure.
        return error == 0 ? kSuccess : failure("cannot write '" + output + "'", 0, error);
    }
    return failure("cannot read '" + image + "'", result, reader.systemError());
}

std::string ZpkTool::parseItems(const std::vector<std::string>& operands, CreateRequest& request) {
    if (operands.empty())
        return "create needs IMAGE";
    request.image = operands.front();
    // The address ends at the first colon, so a file path may hold colons: "0x1000:boot.bin" is
    // the file boot.bin at 0x1000, and "16:=hi" is the text hi at 16.
    for (auto operand = operands.begin() + 1; operand != operands.end(); ++operand) {
        Item item;
        const size_t colon = operand->find(':');
        // A colon at the end, as in "16:", is refused; "16:=" passes here and yields an empty text
        // that loadItem later refuses.
        if (colon == std::string::npos || colon + 1 >= operand->size() ||
            !parseNumber(operand->substr(0, colon), item.address))
            return "'" + *operand + "' is not ADDRESS:FILE or ADDRESS:=TEXT (ADDRESS from 0 to 0xFFFFFFFF)";
        item.isText = (*operand)[colon + 1] == '=';
        item.source = operand->substr(colon + (item.isText ? 2 : 1));
        request.items.push_back(item);
    }
    // This is checked after all items are parsed. A package id counts as given unless it is
    // 0xFFFFFFFF, so -p 0xFFFFFFFF with --zpk1 passes. With no items after IMAGE, the image gets
    // no records.
    if (request.format == Format::ZPK1 &&
        (request.compression != Compression::None || !request.description.empty() || request.packageId != 0xFFFFFFFF))
        return "ZPK1 images have no compression, description or PackageId";
    return {};
}

bool ZpkTool::loadItem(const Item& item, std::string& bytes) {
    bytes.clear();
    if (item.isText) {
        bytes = item.source;
    } else if (const int error = readFile(item.source, ZPKRecord::kMaximumLength + 1, bytes); error != 0) {
        failure("cannot read '" + item.source + "'", 0, error);
        return false;
    }
    // Text items get the same check, from 1 byte to kMaximumLength, as files.
    if (bytes.empty() || bytes.size() > ZPKRecord::kMaximumLength) {
        m_err << "zpktool: the record at " << hex(item.address) << " must hold 1 byte to 16 MiB, not "
              << (bytes.empty() ? "0" : "more") << "\n";
        return false;
    }
    return true;
}

int ZpkTool::create(const CreateRequest& request) {
    // Every input is loaded before the target is opened, so an unreadable or oversized item fails
    // before the image is touched.
    std::vector<std::string> contents(request.items.size());
    for (size_t i = 0; i < request.items.size(); ++i)
        if (!loadItem(request.items[i], contents[i]))
            return kFailed;
    // Written in full beside its place first: a failure leaves whatever stood
    // at the path (an earlier image, a protected file, a folder) as it was.
    FileReplacement image(FileManager::makeLocation(request.image), FileReplacement::Folder::Any);
    const std::string what = "cannot write '" + request.image + "'";
    if (!image.IsOpen())
        return failure(what, Status::FetchOrFileCreateFailed, image.SystemError());
    const int result =
        request.format == Format::ZPK1 ? writeZPK1(request, contents, image) : writeZPK2(request, contents, image);
    // On a write failure the replacement is not committed.
    if (result != kSuccess)
        return result;
    // A failed Commit reports the system's reason, or the file-unopenable status when the system
    // gives none.
    return image.Commit() ? kSuccess : failure(what, Status::ImageFileUnopenable, image.SystemError());
}

int ZpkTool::writeZPK1(const CreateRequest& request, const std::vector<std::string>& contents,
                       FileReplacement& target) {
    ZPK1Writer writer;
    int result = writer.open(target);
    for (size_t i = 0; i < contents.size() && result == Status::Success; ++i) {
        const std::string& bytes = contents[i];
        // A ZPK1 record is announced with its address and length before its bytes are written.
        result = writer.beginRecord(request.items[i].address, static_cast<uint32_t>(bytes.size()));
        if (result == Status::Success)
            result = writer.write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    // close runs even after a failure, but its status counts only when everything before it
    // succeeded, so the first error is the one reported.
    int closed = writer.close();
    if (result == Status::Success)
        result = closed;
    return result == Status::Success ? kSuccess
                                     : failure("cannot write '" + request.image + "'", result, writer.systemError());
}

int ZpkTool::writeZPK2(const CreateRequest& request, const std::vector<std::string>& contents,
                       FileReplacement& target) {
    ZPK2Writer writer;
    writer.setDescription(request.description);
    writer.setPackageId(request.packageId);
    int result = writer.open(std::make_unique<FileImageSink>(target));
    for (size_t i = 0; i < contents.size() && result == Status::Success; ++i) {
        Ref<ZPKRecord> record =
            ZPKRecord::CreateRaw(request.items[i].address, SharedBytes::Copy(contents[i].data(), contents[i].size()));
        // With --compress, every record is passed to compress() before it is written.
        if (request.compression == Compression::WhereSmaller)
            record->compress();
        result = writer.writeRecord(*record);
    }
    // As in writeZPK1, close always runs and the first failure wins.
    int closed = writer.close();
    if (result == Status::Success)
        result = closed;
    return result == Status::Success ? kSuccess
                                     : failure("cannot write '" + request.image + "'", result, writer.systemError());
}

// "<what>: <the system's reason>", or the image's status when the system
// gave none.
int ZpkTool::failure(const std::string& what, int status, int systemError) {
    // The system's error text wins over the status. A damaged image with no system error prints,
    // for example, "zpktool: cannot read 'a.zpk': not a cartridge image" followed by the status
    // number. The function always returns kFailed, so callers can return its result directly.
    m_err << "zpktool: " << what << ": ";
    if (systemError != 0)
        m_err << std::strerror(systemError) << "\n";
    else
        m_err << statusMeaning(status) << " (status " << status << ")\n";
    return kFailed;
}
