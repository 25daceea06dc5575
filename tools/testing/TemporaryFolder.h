#pragma once

#include <string>
#include <string_view>

namespace qvtest {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when
// the object goes.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // The path of name below the folder; name may hold subfolders.
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // Writes text to a file below the folder, making its parent folders as
    // needed, and returns its path.
    std::string Write(const std::string& name, std::string_view text) const;
    // The whole content of a file below the folder ("" when it cannot be read).
    std::string Read(const std::string& name) const;

private:
    std::string m_path;
};

} // namespace qvtest
