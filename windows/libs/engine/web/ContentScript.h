#pragma once

#include "engine/core/EngineExport.h"
#include "utils/files/FileLocation.h"

#include <string>

// A content script (".tws"): the small text file that names a web content
// session. Line 1 is "<name>:<number>", line 2 the session kind ("S..." writes
// to the cartridge, "R..." reads from it), lines 3 and 4 the owner and the
// product, line 5 the session's web address.
class QV_ENGINE_API ContentScript {
public:
    enum Kind { UnknownKind = 0, WriteSession = 1, ReadSession = 2 };

    // 110; 136 when the file does not exist; 121 when it cannot be opened or
    // line 2 is empty; 120 when line 1 has no colon, or the file is a
    // cartridge image. For 136 and 120 the user's report says what the file
    // is and what to do (StatusSubject), since a script is often given by
    // mistake: an image to write, a misspelt name.
    int Read(const FileLocation& file);

    const std::string& name() const { return m_name; }
    long number() const { return m_number; }
    Kind kind() const { return m_kind; }
    // "<owner>'s <product>", or the product alone when it already starts with
    // the owner; empty lets the session show its default text.
    const std::string& displayName() const { return m_displayName; }
    const std::string& address() const { return m_address; }

private:
    static int Refuse(int status, const std::string& subject);

    std::string m_name;
    long m_number = 0;
    Kind m_kind = UnknownKind;
    std::string m_displayName;
    std::string m_address;
};
