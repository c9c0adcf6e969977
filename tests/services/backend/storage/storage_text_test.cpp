// Text into and out of the storage: the database URL it opens, the JSON strings it writes.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "services/backend/storage/brick_json.h"
#include "services/backend/storage/open_storage.h"

namespace tessellon {
namespace {

TEST(JsonTextTest, StringsAreEscapedForJson) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {std::string("nl\n\x01", 4), "\"nl\\u000a\\u0001\""},
        {"Zo\xc3\xab", "\"Zo\xc3\xab\""},
    };
    for (const auto& [text, expected] : cases) {
        std::string out;
        AppendJsonString(out, text);
        EXPECT_EQ(out, expected) << text;
    }
}

TEST(OpenStorageTest, UnknownSchemeIsRefusedAndPasswordsAreNotShown) {
    EXPECT_THROW(OpenStorage("mysql://root:secret@localhost/db"), StorageError);
    try {
        OpenStorage("mysql://root:secret@localhost/db");
    } catch (const StorageError& e) {
        EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos);
    }
    EXPECT_EQ(RedactDatabaseUrl("postgresql://tess:hunter2@db:5432/rooms"),
              "postgresql://tess:***@db:5432/rooms");
    EXPECT_EQ(RedactDatabaseUrl("postgresql://db/rooms"), "postgresql://db/rooms");
}

}  // namespace
}  // namespace tessellon
