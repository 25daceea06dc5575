/*
 * Parses a content script's first five lines into its name, number, session kind, display name and
 * web address, refusing files that are missing, unreadable, cartridge images, or whose first line
 * lacks a colon.
 */
#include "engine/web/ContentScript.h"

#include "engine/images/ZPKLayout.h"

#include "utils/errors/Status.h"
#include "utils/errors/StatusSubject.h"
#include "utils/files/FileManager.h"
#include "utils/files/RegularFile.h"

#include <cstdio>
#include <cstdlib>

int ContentScript::Refuse(int status, const std::string& subject) {
    StatusSubject::Set(status, subject);
    return status;
}

int ContentScript::Read(const FileLocation& file) {
    if (!file.Exists())
        return Refuse(Status::ScriptMissingOrUnknownKind,
                      file.Path() + " does not exist: check the file's name and folder");
    FILE* stream = RegularFile::Open(file, RegularFile::Source::UserNamed);
    if (!stream)
        return Status::ScriptUnreadable;
    // Lines past the end of a shorter file stay empty.
    std::string lines[5];
    for (std::string& line : lines) {
        if (!FileManager::ReadLine(stream, line))
            break;
    }
    const bool unreadable = std::ferror(stream) != 0; // a folder, for example
    std::fclose(stream);
    if (unreadable)
        return Status::ScriptUnreadable;

    // Tested before the colon check, so a cartridge image is reported as one, with the hint to
    // burn it.
    if (lines[0].size() >= ZPKLayout::kMagicSize &&
        ZPKLayout::classifyMagic(reinterpret_cast<const uint8_t*>(lines[0].data())) != ZPKLayout::Magic::Other)
        return Refuse(Status::ScriptFirstLineInvalid,
                      file.Path() + " is a cartridge image, not a content script: use /burn to write it");
    const size_t colon = lines[0].find(':');
    if (colon == std::string::npos)
        return Refuse(Status::ScriptFirstLineInvalid, file.Path() + " is not a content script (.tws)");
    if (lines[1].empty())
        return Status::ScriptUnreadable;
    m_name = lines[0].substr(0, colon);
    // The digits after the colon; text that is not a number gives 0.
    m_number = std::strtol(lines[0].c_str() + colon + 1, nullptr, 10);
    m_kind = lines[1][0] == 'S' ? WriteSession : (lines[1][0] == 'R' ? ReadSession : UnknownKind);
    const std::string& owner = lines[2];
    const std::string& product = lines[3];
    // Example: owner "Owl" with product "Garden" gives "Owl's Garden", but product "Owl Garden" is
    // kept as it is; an empty owner always leaves the product alone.
    m_displayName = product.rfind(owner, 0) == 0 ? product : owner + "'s " + product;
    m_address = lines[4];
    return Status::Success;
}
