#pragma once

#include <string>

namespace fitwell {

// udev's folder of local rules files.
class CRulesFolder {
public:
    explicit CRulesFolder(std::string folder);

    // Copies rulesFile into the folder under its own name. udev reads only
    // files whose names end in ".rules", so any other name is refused (EINVAL)
    // rather than copied where it would do nothing; so is anything but a
    // regular file (a folder, a FIFO, a device), without waiting on it. The
    // copy appears complete or not at all: udev never reads half a file, and
    // an older copy stays until the new one replaces it. Returns 0 or the
    // system error number.
    int Install(const std::string& rulesFile) const;

private:
    std::string m_folder;
};

} // namespace fitwell
