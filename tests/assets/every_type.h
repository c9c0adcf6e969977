#pragma once

#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/brick_catalogue_table.h"

namespace tessellon {

// The parameters of the tests that run once for every brick type: the catalogue's prefab
// names, and test names made of them ("1x1-2_3Slope" -> "1x1_2_3Slope").
inline std::vector<std::string> AllPrefabNames() {
    std::vector<std::string> names;
    for (const BrickCatalogueEntry& entry : BrickCatalogueTable()) {
        names.emplace_back(entry.prefabName);
    }
    return names;
}

inline std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

}  // namespace tessellon
