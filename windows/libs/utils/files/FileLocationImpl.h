#pragma once

#include "utils/UtilsExport.h"

#include <string>

// The path that a FileLocation owns: a plain byte string, used exactly as stored.
class QV_UTILS_API FileLocationImpl {
public:
    FileLocationImpl() = default;
    explicit FileLocationImpl(std::string path) : m_path(std::move(path)) {}

    const std::string& path() const { return m_path; }
    void setPath(std::string path) { m_path = std::move(path); }

private:
    std::string m_path;
};
