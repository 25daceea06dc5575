#pragma once

#include "utils/UtilsExport.h"

#include <string>

class configEngine;

// The catalogue entry of one error number: title, description, help address
// and display flag, possibly with the wording of another error ("use-text-from").
class QV_UTILS_API errorInfo {
public:
    errorInfo(std::string key, configEngine& store);
    errorInfo(const errorInfo& other) = default;
    errorInfo& operator=(const errorInfo& other) = default;
    ~errorInfo() = default;

    long value() const { return m_value; }
    long displayFlag() const { return m_displayFlag; }
    const std::string& id() const { return m_id; }
    const std::string& title() const { return m_title; }
    const std::string& desc() const { return m_desc; }
    const std::string& internalDesc() const { return m_internalDesc; }
    const std::string& url() const { return m_url; }

    // Destroys an entry that getError made.
    void Delete();

private:
    long m_value = 0;
    long m_displayFlag = 0;
    std::string m_id;
    std::string m_title;
    std::string m_desc;
    std::string m_internalDesc;
    std::string m_url;
};
