#pragma once

#include "utils/config/config.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The shipped settings and flash descriptors copied into an application data
// directory in the folder, which QV_COMMON_APPDATA then names; the settings
// are read afresh from there.
inline std::filesystem::path UseShippedAppData(const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path source(QV_SOURCE_DIR);
    const fs::path appData = fs::path(folder) / "common/Tollwick/Quorva";
    fs::create_directories(appData);
    fs::copy(source / "data/control", appData / "control", fs::copy_options::recursive);
    fs::copy(source / "data/flash", appData / "flash", fs::copy_options::recursive);
    setenv("QV_COMMON_APPDATA", (fs::path(folder) / "common").c_str(), 1);
    config::shutdown();
    return appData;
}

// The median of the values (none: 0).
inline double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
