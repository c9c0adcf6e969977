// Export files kept in PostgreSQL: any bytes come back as written, and a room keeps only its
// latest export.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "services/backend/export/postgres_export_files.h"
#include "services/backend/storage/open_storage.h"
#include "services/backend/storage/postgres_connection.h"
#include "tests/services/backend/test_databases.h"

namespace tessellon {
namespace {

using testing::FreshDatabaseUrl;
using testing::FreshTempDir;
using testing::StorageKind;

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string Contents(const StoredExportFile& file) {
    std::ifstream in(file.path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PostgresExportFilesTest, KeepsWhatTheWriterMadeAndServesOnlyTheLatestExport) {
    const std::filesystem::path dir = FreshTempDir("pgexport");
    const std::string url = FreshDatabaseUrl(StorageKind::Postgres, dir);
    PostgresExportFiles files([url] { return OpenPostgresConnection(url); }, dir / "work",
                              dir / "cache");

    // Zeros and high bytes, and more than one of the table's parts of a file.
    std::string binary;
    for (int i = 0; i < (3 << 20) / 2; ++i) {
        binary.push_back(static_cast<char>((i * 7) % 256));
    }
    EXPECT_FALSE(files.Has("123456", 7));
    const std::filesystem::path work = files.WorkDirectory("123456", 7);
    std::filesystem::create_directories(work);
    WriteFile(work / "123456.stl", binary);
    WriteFile(work / "123456.obj", "o brick\n");
    files.Keep("123456", 7);

    EXPECT_TRUE(files.Has("123456", 7));
    EXPECT_FALSE(std::filesystem::exists(work));  // the scratch copy is gone
    ASSERT_TRUE(files.Read("123456", 7, "123456.stl"));
    EXPECT_EQ(Contents(*files.Read("123456", 7, "123456.stl")), binary);
    EXPECT_EQ(Contents(*files.Read("123456", 7, "123456.obj")), "o brick\n");
    EXPECT_FALSE(files.Read("123456", 7, "123456.mtl"));
    EXPECT_FALSE(files.Read("654321", 7, "123456.obj"));  // another room's job id

    // The download page reads the files as files: all of them, in one folder.
    PostgresExportFiles reader([url] { return OpenPostgresConnection(url); }, dir / "work3",
                               dir / "cache3");
    EXPECT_TRUE(reader.LocalDirectory("123456", 8).empty());
    const std::filesystem::path local = reader.LocalDirectory("123456", 7);
    ASSERT_FALSE(local.empty());
    EXPECT_EQ(std::filesystem::file_size(local / "123456.stl"), binary.size());
    EXPECT_EQ(Contents({local / "123456.obj", {}}), "o brick\n");

    // A second instance on the same database sees them; a newer export drops the older.
    PostgresExportFiles other([url] { return OpenPostgresConnection(url); }, dir / "work2",
                              dir / "cache2");
    EXPECT_EQ(Contents(*other.Read("123456", 7, "123456.stl")), binary);
    const std::filesystem::path newer = other.WorkDirectory("123456", 9);
    std::filesystem::create_directories(newer);
    WriteFile(newer / "123456.obj", "o newer\n");
    other.Keep("123456", 9);
    EXPECT_FALSE(files.Has("123456", 7));
    EXPECT_EQ(Contents(*files.Read("123456", 9, "123456.obj")), "o newer\n");
    // The older export's cached copy goes once the newer one is read.
    EXPECT_FALSE(std::filesystem::exists(dir / "cache" / "123456" / "7"));
}

TEST(PostgresExportFilesTest, AnExportWithoutFilesIsNotKept) {
    const std::filesystem::path dir = FreshTempDir("pgexport");
    const std::string url = FreshDatabaseUrl(StorageKind::Postgres, dir);
    PostgresExportFiles files([url] { return OpenPostgresConnection(url); }, dir / "work",
                              dir / "cache");
    std::filesystem::create_directories(files.WorkDirectory("123456", 1));
    EXPECT_THROW(files.Keep("123456", 1), std::runtime_error);
    EXPECT_FALSE(files.Has("123456", 1));
}

}  // namespace
}  // namespace tessellon
