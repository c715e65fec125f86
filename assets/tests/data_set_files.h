#pragma once
// The model files of the data set in a program folder: every ".cgm" (any
// letter case) under its "Models" folder and the folders below, whoever
// made it, in name order.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace zarvo::assets::testing {

inline std::vector<std::filesystem::path> DataSetModelFiles(const std::filesystem::path& programFolder) {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path models = programFolder / "Models";
    if (!std::filesystem::exists(models)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(models)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (entry.is_regular_file() && ext == ".cgm") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace zarvo::assets::testing
