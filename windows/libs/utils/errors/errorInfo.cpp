/*
 * Builds one error's catalogue entry by reading its fields from a configEngine, under keys made of
 * the entry's key prefix followed by each field name.
 */
#include "utils/errors/errorInfo.h"
#include "utils/errors/Status.h"

#include "utils/config/configEngine.h"

#include <cstdlib>

// strtol takes the key's leading decimal digits as the error number, giving 0 when there are none.
errorInfo::errorInfo(std::string key, configEngine& store) : m_value(std::strtol(key.c_str(), nullptr, 10)) {
    auto read = [&store](const std::string& name, std::string& field) {
        store.getValue(name.c_str(), field);
    };
    read(key + "id", m_id);
    read(key + "internal-desc", m_internalDesc);
    read(key + "url", m_url);
    store.getValue((key + "displayFlag").c_str(), m_displayFlag);
    if (m_url.empty())
        read("errors-base-url", m_url);

    // An error may show the wording of another error, named by its id.
    std::string textSource = key;
    std::string borrowedId;
    // With use-text-from set, the value names an id whose own setting gives the key prefix for
    // desc and title.
    if (store.getValue((key + "use-text-from").c_str(), borrowedId) == Status::Success) {
        textSource.clear();
        read(borrowedId, textSource);
    }
    read(textSource + "desc", m_desc);
    read(textSource + "title", m_title);
}

void errorInfo::Delete() {
    delete this;
}
