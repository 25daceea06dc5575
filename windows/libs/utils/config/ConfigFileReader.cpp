/*
 * Turns the parser's start, text and end events into store entries. It tracks the path of open
 * elements to know when it is inside an nvPair or error container, and at which depth. Text under
 * a direct child of the container, nested text included, is collected. When that child closes, its
 * name and text become one stored pair, or one field of the current error record.
 */
#include "utils/config/ConfigFileReader.h"

#include "utils/config/configEngine.h"
#include "utils/log/CLogger.h"
#include "utils/log/CLoggerMgr.h"

void ConfigFileReader::StartElement(const char* name, const char**) {
    m_open.emplace_back(name);
    // Inside a container, only the start of a direct child resets the collected text. Deeper
    // elements keep adding to their parent child's text.
    if (m_container != Container::None) {
        if (m_open.size() == m_containerDepth + 1)
            m_text.clear();
        return;
    }
    const std::string element = name;
    if (element == "nvPair" || element == "error") {
        // The container's depth is recorded so its children can be recognised. The error number is
        // cleared so that each error record starts fresh.
        m_container = element == "nvPair" ? Container::Pairs : Container::Error;
        m_containerDepth = m_open.size();
        m_errorNumber.clear();
    }
}

void ConfigFileReader::CharacterData(const char* text, int length) {
    // All text inside a child counts, including that of elements nested in it.
    if (m_container == Container::None || m_open.size() <= m_containerDepth)
        return;
    // The limit applies to one child's text summed over all calls, because the parser may deliver
    // that text in several pieces.
    if (m_text.size() + static_cast<size_t>(length) > kMaxValueSize) {
        Fail("a value is longer than " + std::to_string(kMaxValueSize) + " bytes");
        return;
    }
    m_text.append(text, static_cast<size_t>(length));
}

void ConfigFileReader::EndElement(const char*) {
    const std::string name = m_open.back();
    const size_t depth = m_open.size();
    m_open.pop_back();
    if (m_container == Container::None)
        return;
    // When the container itself closes, collection ends. Elements deeper than direct children
    // produce no entry of their own.
    if (depth == m_containerDepth) {
        m_container = Container::None;
    } else if (depth == m_containerDepth + 1) {
        if (m_container == Container::Pairs)
            EndPairChild(name);
        else
            EndErrorField(name);
    }
}

void ConfigFileReader::EndPairChild(const std::string& name) {
    if (!name.empty() && !Untrusted(name))
        m_store.setValue(name, m_text);
}

bool ConfigFileReader::Untrusted(const std::string& key) {
    if (m_foreignFile.empty() || !configEngine::IsTrustSetting(key))
        return false;
    if (CLogger* log = CLoggerMgr::FindLog("QV2002.twx"))
        log->Message("Setting [%s] in '%s' ignored: the file belongs to another user", key.c_str(),
                     m_foreignFile.c_str());
    return true;
}

void ConfigFileReader::EndErrorField(const std::string& name) {
    // For example, an error with value 42, then id E_X, stores "42" as an empty marker, "E_X" as
    // "42" and "42id" as "E_X". The id branch falls through and also stores the field.
    if (name == "value" && m_errorNumber.empty()) {
        m_errorNumber = m_text;
        m_store.setValue(m_errorNumber, std::string());
        return;
    }
    if (name == "id" && !m_errorNumber.empty())
        m_store.setValue(m_text, m_errorNumber);
    // An error's help page is an address like any other.
    if (!Untrusted(name == "url" ? "error-url" : name))
        m_store.setValue(m_errorNumber + name, m_text);
}
