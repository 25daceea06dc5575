#pragma once

#include "utils/FileLocation.h"

#include <string>

namespace qvtest {

// A private temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    FileLocation location() const;
    // Writes (or reads) a file below the folder; parent folders are made as needed.
    std::string write(const std::string& relative, const std::string& content) const;
    std::string read(const std::string& relative) const;

private:
    std::string m_path;
};

// Gives a test its own application data directory: a temporary shared data
// folder with "Tollwick/Quorva" in it, named by QV_COMMON_APPDATA, and fresh
// process-wide configuration stores.
class TempAppData {
public:
    TempAppData();
    ~TempAppData();

    FileLocation dataDirectory() const;
    // Paths relative to the application data directory.
    std::string write(const std::string& relative, const std::string& content) const;
    std::string read(const std::string& relative) const;
    const TempFolder& common() const { return m_common; }

private:
    TempFolder m_common;
    std::string m_previous;
    bool m_hadPrevious;
};

std::string readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::string& content);

} // namespace qvtest
