#pragma once

#include "utils/files/FileLocation.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class FileReplacement;
class ToolCommandLine;

// zpktool: lists cartridge images and makes them from raw files.
//
//   zpktool list IMAGE
//   zpktool create [--zpk1] [--description TEXT] [--package-id N] [--compress]
//                  IMAGE ADDRESS:FILE|ADDRESS:=TEXT...
//   zpktool extract IMAGE INDEX OUTPUT
//   zpktool --help | --version
//
// Exit codes: 0 success, 1 the image or a file could not be read or
// written (with the system's reason, or the image's status number), 2 a
// wrong command line (naming the argument).
class ZpkTool {
public:
    ZpkTool(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

    int run(const std::vector<std::string>& arguments);

private:
    enum class Format { ZPK1, ZPK2 };
    enum class Compression { None, WhereSmaller };
    struct Item {
        uint32_t address = 0;
        std::string source; // file name, or the text itself
        bool isText = false;
    };
    struct CreateRequest {
        Format format = Format::ZPK2;
        Compression compression = Compression::None;
        std::string description;
        uint32_t packageId = 0xFFFFFFFF;
        bool optionsGiven = false;
        std::string image;
        std::vector<Item> items;
    };

    void addCreateOptions(ToolCommandLine& commandLine, CreateRequest& request);
    int runCommand(const ToolCommandLine& commandLine, CreateRequest& request);
    int list(const std::string& image);
    int create(const CreateRequest& request);
    int extract(const std::string& image, uint32_t wanted, const std::string& output);
    std::string parseItems(const std::vector<std::string>& operands, CreateRequest& request);
    bool loadItem(const Item& item, std::string& bytes);
    int writeZPK1(const CreateRequest& request, const std::vector<std::string>& contents, FileReplacement& target);
    int writeZPK2(const CreateRequest& request, const std::vector<std::string>& contents, FileReplacement& target);
    int failure(const std::string& what, int status, int systemError);

    std::ostream& m_out;
    std::ostream& m_err;
};
