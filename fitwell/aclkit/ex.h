#pragma once

#include "aclkit/errcode.h"

#include <exception>
#include <source_location>
#include <string>

namespace aclkit {

// The exception every aclkit operation throws on failure. It never leaves the
// library: the exported functions catch it and return a status number.
class ex : public std::exception {
public:
    // osError is the operating-system error number (errno), 0 when the failure
    // is aclkit's own. The source place defaults to the throwing line.
    ex(errcode code, int osError, std::string message, std::source_location place = std::source_location::current());

    errcode GetErr() const { return m_code; }
    const char* GetErrName() const { return ErrorName(m_code); }
    // The operating-system error number; the name is the one the messages
    // refer to ("see ex::GetErrWin32()").
    int GetErrWin32() const { return m_osError; }
    const std::string& GetMsg() const { return m_message; }
    const char* GetFile() const { return m_place.file_name(); }
    unsigned GetLine() const { return m_place.line(); }
    const char* GetFunction() const { return m_place.function_name(); }

    const char* what() const noexcept override { return m_message.c_str(); }

private:
    errcode m_code;
    int m_osError;
    std::string m_message;
    std::source_location m_place;
};

} // namespace aclkit
