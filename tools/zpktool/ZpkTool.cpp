#include "ZpkTool.h"

#include "engine/content/FileImageSink.h"
#include "engine/content/FileReplacement.h"
#include "engine/content/ZPK1Writer.h"
#include "engine/content/ZPK2Writer.h"
#include "engine/content/ZPKReader.h"

#include "utils/errors/Status.h"
#include "utils/files/FileManager.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>

namespace {

constexpr int kSuccess = 0;
constexpr int kFailed = 1;
constexpr int kWrongUsage = 2;

const char kUsage[] =
    "usage: zpktool list IMAGE\n"
    "       zpktool create [--zpk1] [--description TEXT] [--package-id N] [--compress]\n"
    "                      IMAGE ADDRESS:FILE|ADDRESS:=TEXT...\n"
    "       zpktool extract IMAGE INDEX OUTPUT\n"
    "\n"
    "list     shows an image's version, PackageId, description and records.\n"
    "create   makes an image with one record per item, in the order given: the\n"
    "         bytes of FILE, or the TEXT itself, at ADDRESS (decimal or 0x...).\n"
    "         ZPK2 unless --zpk1; --compress stores ZPK2 records compressed\n"
    "         where that makes them smaller.\n"
    "extract  writes the data of record INDEX (0 is the first) to OUTPUT.\n";

// Short words for the image status numbers, for the tool's messages.
const char* statusMeaning(int status) {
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
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || parsed > 0xFFFFFFFFull)
        return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

std::string hex(uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%08" PRIX32, value);
    return text;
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
    if (arguments.empty())
        return usage();
    const std::string& command = arguments[0];
    if (command == "list" && arguments.size() == 2)
        return list(arguments[1]);
    if (command == "extract" && arguments.size() == 4)
        return extract(arguments[1], arguments[2], arguments[3]);
    if (command == "create") {
        CreateRequest request;
        int parsed = parseCreate(arguments, request);
        return parsed == kSuccess ? create(request) : parsed;
    }
    if (command == "--help" || command == "help") {
        m_out << kUsage;
        return kSuccess;
    }
    return usage();
}

int ZpkTool::list(const std::string& image) {
    ZPKReader reader;
    int result = reader.open(FileManager::makeLocation(image));
    if (result != Status::Success)
        return failure("cannot read '" + image + "'", result);
    m_out << "image:       " << image << "\n";
    m_out << "version:     ZPK" << reader.version() << "\n";
    if (reader.version() == 2) {
        m_out << "package id:  " << hex(reader.packageId()) << "\n";
        m_out << "description: " << reader.description() << "\n";
    }
    m_out << "records:\n";
    m_out << "  index  type  address     length      stored\n";
    uint64_t total = 0;
    for (unsigned index = 0;; ++index) {
        Ref<ZPKRecord> record;
        bool end = false;
        result = reader.readRecord(ZPKReader::RecordContent::WithData, record, end);
        if (result != Status::Success) {
            m_out << "(the image cannot be read past record " << index << ")\n";
            return failure("cannot read '" + image + "'", result);
        }
        if (end) {
            m_out << "end record after " << index << " records, " << total << " data bytes\n";
            return kSuccess;
        }
        total += record->length;
        m_out << "  " << std::setw(5) << index << "  " << std::left << std::setw(4) << typeName(record->type)
              << std::right << "  " << hex(record->address) << "  " << hex(record->length) << "  "
              << hex(record->storedLength) << "\n";
    }
}

int ZpkTool::extract(const std::string& image, const std::string& indexText, const std::string& output) {
    uint32_t wanted = 0;
    if (!parseNumber(indexText, wanted))
        return usage();
    ZPKReader reader;
    int result = reader.open(FileManager::makeLocation(image));
    for (uint32_t index = 0; result == Status::Success; ++index) {
        Ref<ZPKRecord> record;
        bool end = false;
        result = reader.readRecord(
            index == wanted ? ZPKReader::RecordContent::WithData : ZPKReader::RecordContent::HeaderOnly, record, end);
        if (result != Status::Success)
            break;
        if (end) {
            m_err << "zpktool: '" << image << "' has no record " << wanted << " (it has " << index << ")\n";
            return kFailed;
        }
        if (index != wanted)
            continue;
        Ref<SharedBytes> data = record->data();
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data->data()), static_cast<std::streamsize>(data->size()));
        out.close();
        if (!out) {
            m_err << "zpktool: cannot write '" << output << "'\n";
            return kFailed;
        }
        return kSuccess;
    }
    return failure("cannot read '" + image + "'", result);
}

int ZpkTool::parseCreate(const std::vector<std::string>& arguments, CreateRequest& request) {
    size_t i = 1;
    for (; i < arguments.size() && arguments[i].rfind("--", 0) == 0; ++i) {
        const std::string& option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (option == "--zpk1") {
            request.format = Format::ZPK1;
        } else if (option == "--compress") {
            request.compression = Compression::WhereSmaller;
        } else if (option == "--description" && hasValue) {
            request.description = arguments[++i];
        } else if (option == "--package-id" && hasValue) {
            if (!parseNumber(arguments[++i], request.packageId))
                return usage();
        } else {
            return usage();
        }
    }
    if (i >= arguments.size())
        return usage();
    request.image = arguments[i++];
    for (; i < arguments.size(); ++i) {
        Item item;
        if (!parseItem(arguments[i], item))
            return usage();
        request.items.push_back(item);
    }
    if (request.format == Format::ZPK1 &&
        (request.compression != Compression::None || !request.description.empty() || request.packageId != 0xFFFFFFFF)) {
        m_err << "zpktool: ZPK1 images have no compression, description or PackageId\n";
        return kWrongUsage;
    }
    return kSuccess;
}

bool ZpkTool::parseItem(const std::string& argument, Item& item) {
    size_t colon = argument.find(':');
    if (colon == std::string::npos || colon + 1 >= argument.size() ||
        !parseNumber(argument.substr(0, colon), item.address))
        return false;
    item.isText = argument[colon + 1] == '=';
    item.source = argument.substr(colon + (item.isText ? 2 : 1));
    return true;
}

bool ZpkTool::loadItem(const Item& item, std::string& bytes) {
    if (item.isText) {
        bytes = item.source;
    } else {
        std::ifstream in(item.source, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        if (!in) {
            m_err << "zpktool: cannot read '" << item.source << "'\n";
            return false;
        }
        bytes = content.str();
    }
    if (bytes.empty() || bytes.size() > ZPKRecord::kMaximumLength) {
        m_err << "zpktool: the record at " << hex(item.address) << " must hold 1 byte to 16 MiB, not " << bytes.size()
              << "\n";
        return false;
    }
    return true;
}

int ZpkTool::create(const CreateRequest& request) {
    std::vector<std::string> contents(request.items.size());
    for (size_t i = 0; i < request.items.size(); ++i)
        if (!loadItem(request.items[i], contents[i]))
            return kFailed;
    // Written in full beside its place first: a failure leaves whatever stood
    // at the path (an earlier image, a protected file, a folder) as it was.
    FileReplacement image(FileManager::makeLocation(request.image));
    const int result = request.format == Format::ZPK1 ? writeZPK1(request, contents, image.NewFile())
                                                      : writeZPK2(request, contents, image.NewFile());
    if (result != kSuccess)
        return result;
    const int placed = image.Commit();
    return placed == Status::Success ? kSuccess : failure("cannot put the image at '" + request.image + "'", placed);
}

int ZpkTool::writeZPK1(const CreateRequest& request, const std::vector<std::string>& contents,
                       const FileLocation& target) {
    ZPK1Writer writer;
    int result = writer.open(target);
    for (size_t i = 0; i < contents.size() && result == Status::Success; ++i) {
        const std::string& bytes = contents[i];
        result = writer.beginRecord(request.items[i].address, static_cast<uint32_t>(bytes.size()));
        if (result == Status::Success)
            result = writer.write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    int closed = writer.close();
    if (result == Status::Success)
        result = closed;
    return result == Status::Success ? kSuccess : failure("cannot write '" + request.image + "'", result);
}

int ZpkTool::writeZPK2(const CreateRequest& request, const std::vector<std::string>& contents,
                       const FileLocation& target) {
    ZPK2Writer writer;
    writer.setDescription(request.description);
    writer.setPackageId(request.packageId);
    int result = writer.open(std::make_unique<FileImageSink>(target));
    for (size_t i = 0; i < contents.size() && result == Status::Success; ++i) {
        Ref<ZPKRecord> record =
            ZPKRecord::CreateRaw(request.items[i].address, SharedBytes::Copy(contents[i].data(), contents[i].size()));
        if (request.compression == Compression::WhereSmaller)
            record->compress();
        result = writer.writeRecord(*record);
    }
    int closed = writer.close();
    if (result == Status::Success)
        result = closed;
    return result == Status::Success ? kSuccess : failure("cannot write '" + request.image + "'", result);
}

int ZpkTool::usage() {
    m_err << kUsage;
    return kWrongUsage;
}

int ZpkTool::failure(const std::string& what, int status) {
    m_err << "zpktool: " << what << ": status " << status << " (" << statusMeaning(status) << ")\n";
    return kFailed;
}
