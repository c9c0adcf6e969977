// The download list of an export directory, as the page shows it.

#include "services/backend/http/export_download_list.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/services/backend/test_databases.h"

namespace tessellon {
namespace {

// An export written before the LDraw and STL files existed still lists what it has.
TEST(ExportDownloadListTest, AnOlderExportListsOnlyTheFilesItHas) {
    const std::filesystem::path dir = testing::FreshTempDir("download-list");
    std::ofstream(dir / "123456.gltf") << std::string(1234, 'x');
    std::ofstream(dir / "123456.obj") << "o x\n";
    std::ofstream(dir / "123456.mtl") << "";
    const std::string list = ExportDownloadList(dir, "123456", "https://example.test");
    EXPECT_NE(list.find("<a href=\"https://example.test/exports/123456/123456.gltf\" "
                        "download>123456.gltf</a> (1.2 kB)"),
              std::string::npos)
        << list;
    EXPECT_NE(list.find("123456.obj</a> (4 bytes)"), std::string::npos) << list;
    EXPECT_NE(list.find("123456.mtl</a> (0 bytes)"), std::string::npos) << list;
    EXPECT_EQ(list.find(".ldr"), std::string::npos) << list;
    EXPECT_EQ(list.find(".stl"), std::string::npos) << list;
}

}  // namespace
}  // namespace tessellon
