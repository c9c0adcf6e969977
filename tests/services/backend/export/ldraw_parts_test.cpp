// The part table: one decision for every catalogue type.

#include "services/backend/export/ldraw_parts.h"

#include <gtest/gtest.h>

#include "catalogue/brick_catalogue_table.h"

namespace tessellon {
namespace {

// Both tables must list the same types in the same order, because entries are compared by index.
TEST(LdrawPartsTest, EveryCatalogueTypeHasAPartOrSaysWhyNot) {
    const auto catalogue = BrickCatalogueTable();
    const auto table = LdrawPartTable();
    // Stops here on a difference, since the loop uses the part table's index on the catalogue.
    ASSERT_EQ(table.size(), catalogue.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const LdrawPartEntry& entry = table[i];
        SCOPED_TRACE(std::string(catalogue[i].prefabName));
        EXPECT_EQ(entry.prefabName, catalogue[i].prefabName);
        // Comparing addresses also catches a duplicate name, whose lookup could return only one of
        // the two entries.
        EXPECT_EQ(FindLdrawPart(catalogue[i].prefabName), &entry);
        // An entry has either a file or a note with the reason, never both.
        if (entry.file.empty()) {
            EXPECT_FALSE(entry.note.empty());
        } else {
            EXPECT_TRUE(entry.file.ends_with(".dat"));
            EXPECT_EQ(entry.file.find_first_of(" /\\"), std::string_view::npos);
            EXPECT_TRUE(entry.note.empty());
        }
        EXPECT_GE(entry.quarterTurns, 0);
        EXPECT_LT(entry.quarterTurns, 4);
    }
    EXPECT_EQ(FindLdrawPart("4x2")->file, "3001.dat");
    EXPECT_EQ(FindLdrawPart("NotAType"), nullptr);
}

}  // namespace
}  // namespace tessellon
