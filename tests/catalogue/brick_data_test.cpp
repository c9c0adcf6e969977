/*
 * Checks the brick catalogue: its values, its meshes, its lookups, and its lists by category. The
 * catalogue takes its meshes from the scene that is current when it is first built, so a global
 * environment fills a scene with one mesh per entry before the first test runs. The expected
 * values are written out again here in full, so a change to the catalogue has to be made in both
 * places. The remaining tests pin down exact and partial name matching, the sort order, and the
 * independence of returned copies from the shared catalogue.
 */
#include "catalogue/brick_data.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "catalogue/brick_catalogue_table.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace tessellon {
namespace {

// The pyramid's mesh is left out of the resources, to show a missing mesh.
constexpr std::string_view MissingMeshType = "1x1Pyramid";

// Adds no separator of its own, so MeshFolder has to end with one. Filling the resources and
// checking them both go through this function, which keeps their keys equal.
std::string MeshPath(std::string_view completeMeshPath) {
    return std::string(BrickData::MeshFolder) + std::string(completeMeshPath);
}

// The catalogue is built once per process from the scene that is current then, so the scene
// that holds the meshes lives for the whole test program.
class CatalogueScene : public ::testing::Environment {
public:
    // gtest runs this before the first test, and so before anything in the tests can build the
    // catalogue. Each mesh is named after its entry, which lets a test tell whether an entry
    // received its own mesh or that of another.
    void SetUp() override {
        scene = std::make_unique<Scene>();
        for (const BrickCatalogueEntry& entry : BrickCatalogueTable()) {
            if (entry.prefabName == MissingMeshType) continue;
            auto mesh = std::make_shared<Mesh>();
            mesh->name = std::string(entry.prefabName);
            scene->resources().Add<Mesh>(MeshPath(entry.completeMeshPath), mesh);
        }
    }
    // Frees the scene at a defined point after the last test, instead of leaving it to the
    // destruction of static objects at program exit.
    void TearDown() override { scene.reset(); }

    // Static because gtest holds the environment object itself; the tests reach the scene through
    // the class name.
    static inline std::unique_ptr<Scene> scene;
};

// The initializer runs before main, which is early enough for gtest to pick the environment up.
// gtest takes ownership of the object and deletes it, so the bare new needs no matching delete
// here.
const auto* const Registered = ::testing::AddGlobalTestEnvironment(new CatalogueScene);

TEST(BrickData, EntriesCarryTheirMeshFromTheResources) {
    ASSERT_EQ(BrickData::Bricks().size(), 65u);
    for (const BrickData::Brick& brick : BrickData::Bricks()) {
        SCOPED_TRACE(brick.PrefabName);
        // The one entry without a mesh in the resources: it must still be listed, with a null
        // mesh.
        if (brick.PrefabName == MissingMeshType) {
            EXPECT_EQ(brick.Mesh, nullptr);
            continue;
        }
        auto expected =
            CatalogueScene::scene->resources().Load<Mesh>(MeshPath(brick.CompleteMeshPath));
        ASSERT_NE(brick.Mesh, nullptr);
        // Compares pointers: the entry shares the very mesh that the resources hand out, not a
        // copy of it.
        EXPECT_EQ(brick.Mesh, expected);
        EXPECT_EQ(brick.Mesh->name, brick.PrefabName);
    }
}

// Found() must not depend on the mesh. Code that looks up a type can get an entry whose Mesh is
// null, with all its other values in place.
TEST(BrickData, AMissingMeshKeepsTheEntryFindable) {
    const BrickData::Brick pyramid = BrickData::BrickByPrefabName(MissingMeshType);
    EXPECT_TRUE(pyramid.Found());
    EXPECT_EQ(pyramid.Mesh, nullptr);
    EXPECT_EQ(pyramid.DisplayName, "1x1 Pyramid");
    EXPECT_FLOAT_EQ(pyramid.UIScaleModifier, 1.5f);
}

// Every entry of the catalogue, in catalogue order, with all its values: the type names are
// stored in every room, and a changed scale, path or turn shows in the picker and the spawners.
struct Entry {
    const char* prefabName;
    const char* displayName;
    const char* category;
    const char* completeMeshPath;
    float scale;
    glm::vec3 rotation;
    glm::vec3 offset;
};

TEST(BrickData, EveryEntryHasItsValuesInCatalogueOrder) {
    // One row per entry, as a table reads.
    // clang-format off
    const Entry entries[] = {
        {"1x1", "1x1 Brick", "bricks", "Bricks/Brick_1x1/Brick_1x1_Complete", 1.0f, {}, {}},
        {"1x2", "1x2 Brick", "bricks", "Bricks/Brick_1x2/Brick_1x2_Complete", 1.0f, {}, {}},
        {"1x3", "1x3 Brick", "bricks", "Bricks/Brick_1x3/Brick_1x3_Complete", 1.0f, {}, {}},
        {"1x4", "1x4 Brick", "bricks", "Bricks/Brick_1x4/Brick_1x4_Complete", 1.0f, {}, {}},
        {"1x6", "1x6 Brick", "bricks", "Bricks/Brick_1x6/Brick_1x6_Complete", 0.8f, {}, {}},
        {"1x8", "1x8 Brick", "bricks", "Bricks/Brick_1x8/Brick_1x8_Complete", 0.8f, {}, {}},
        {"1x10", "1x10 Brick", "bricks", "Bricks/Brick_1x10/Brick_1x10_Complete", 0.65f, {}, {}},
        {"2x2", "2x2 Brick", "bricks", "Bricks/Brick_2x2/Brick_2x2_Complete", 1.0f, {}, {}},
        {"2x3", "2x3 Brick", "bricks", "Bricks/Brick_2x3/Brick_2x3_Complete", 1.0f, {}, {}},
        {"4x2", "2x4 Brick", "bricks", "Bricks/Brick_2x4/Brick_2x4_Complete", 1.0f, {}, {}},
        {"2x6", "2x6 Brick", "bricks", "Bricks/Brick_2x6/Brick_2x6_Complete", 0.8f, {}, {}},
        {"2x8", "2x8 Brick", "bricks", "Bricks/Brick_2x8/Brick_2x8_Complete", 0.65f, {}, {}},
        {"2x2Corner", "2x2 L Brick", "bricks", "Bricks/Brick_2x2_Corner/Brick_2x2_Corner_Complete", 1.0f, {}, {}},
        {"1x1Tile", "1x1 Tile", "tiles", "Tiles/Tile_1x1/Tile_1x1_Complete", 1.0f, {}, {}},
        {"1x2Tile", "1x2 Tile", "tiles", "Tiles/Tile_1x2/Tile_1x2_Complete", 1.0f, {}, {}},
        {"1x3Tile", "1x3 Tile", "tiles", "Tiles/Tile_1x3/Tile_1x3_Complete", 1.0f, {}, {}},
        {"1x4Tile", "1x4 Tile", "tiles", "Tiles/Tile_1x4/Tile_1x4_Complete", 1.0f, {}, {}},
        {"1x6Tile", "1x6 Tile", "tiles", "Tiles/Tile_1x6/Tile_1x6_Complete", 0.8f, {}, {}},
        {"1x8Tile", "1x8 Tile", "tiles", "Tiles/Tile_1x8/Tile_1x8_Complete", 0.8f, {}, {}},
        {"1x10Tile", "1x10 Tile", "tiles", "Tiles/Tile_1x10/Tile_1x10_Complete", 0.65f, {}, {}},
        {"2x2Tile", "2x2 Tile", "tiles", "Tiles/Tile_2x2/Tile_2x2_Complete", 1.0f, {}, {}},
        {"2x3Tile", "2x3 Tile", "tiles", "Tiles/Tile_2x3/Tile_2x3_Complete", 1.0f, {}, {}},
        {"2x4Tile", "2x4 Tile", "tiles", "Tiles/Tile_2x4/Tile_2x4_Complete", 1.0f, {}, {}},
        {"2x6Tile", "2x6 Tile", "tiles", "Tiles/Tile_2x6/Tile_2x6_Complete", 0.8f, {}, {}},
        {"2x8Tile", "2x8 Tile", "tiles", "Tiles/Tile_2x8/Tile_2x8_Complete", 0.65f, {}, {}},
        {"2x2CornerTile", "2x2 L Tile", "tiles", "Tiles/Tile_2x2_Corner/Tile_2x2_Corner_Complete", 1.0f, {}, {}},
        {"1x1RoundTile", "1x1 Round Tile", "tiles", "Tiles/Tile_Round_1x1/Tile_Round_1x1_Complete", 1.0f, {}, {}},
        {"1x1Plate", "1x1 Plate", "plates", "Plates/Plate_1x1/Plate_1x1_Complete", 1.0f, {}, {}},
        {"1x2Plate", "1x2 Plate", "plates", "Plates/Plate_1x2/Plate_1x2_Complete", 1.0f, {}, {}},
        {"1x3Plate", "1x3 Plate", "plates", "Plates/Plate_1x3/Plate_1x3_Complete", 1.0f, {}, {}},
        {"1x4Plate", "1x4 Plate", "plates", "Plates/Plate_1x4/Plate_1x4_Complete", 1.0f, {}, {}},
        {"1x6Plate", "1x6 Plate", "plates", "Plates/Plate_1x6/Plate_1x6_Complete", 0.8f, {}, {}},
        {"1x8Plate", "1x8 Plate", "plates", "Plates/Plate_1x8/Plate_1x8_Complete", 0.8f, {}, {}},
        {"1x10Plate", "1x10 Plate", "plates", "Plates/Plate_1x10/Plate_1x10_Complete", 0.65f, {}, {}},
        {"2x2Plate", "2x2 Plate", "plates", "Plates/Plate_2x2/Plate_2x2_Complete", 1.0f, {}, {}},
        {"2x3Plate", "2x3 Plate", "plates", "Plates/Plate_2x3/Plate_2x3_Complete", 1.0f, {}, {}},
        {"2x4Plate", "2x4 Plate", "plates", "Plates/Plate_2x4/Plate_2x4_Complete", 1.0f, {}, {}},
        {"2x6Plate", "2x6 Plate", "plates", "Plates/Plate_2x6/Plate_2x6_Complete", 0.8f, {}, {}},
        {"2x8Plate", "2x8 Plate", "plates", "Plates/Plate_2x8/Plate_2x8_Complete", 0.65f, {}, {}},
        {"2x2CornerPlate", "2x2 L Plate", "plates", "Plates/Plate_2x2_Corner/Plate_2x2_Corner_Complete", 1.0f, {}, {}},
        {"1x2Plate1Stud", "1x2 Plate (1)", "plates", "Plates/Plate_1x2_1Stud/Plate_1x2_1Stud_Complete", 1.0f, {}, {}},
        {"2x2Plate1Stud", "2x2 Plate (1)", "plates", "Plates/Plate_2x2_1Stud/Plate_2x2_1Stud_Complete", 1.0f, {}, {}},
        {"1x1RoundPlate", "1x1 Round Plate", "plates", "Plates/Plate_Round_1x1/Plate_Round_1x1_Complete", 1.0f, {}, {}},
        {"1x2Slope", "1x2 45\u00b0 Slope", "slopes", "Slopes/Slope_1x2/Slope_1x2_Complete", 1.0f, {}, {}},
        {"1x3Slope", "1x3 33\u00b0 Slope", "slopes", "Slopes/Slope_1x3/Slope_1x3_Complete", 1.0f, {}, {}},
        {"1x4Slope", "1x4 18\u00b0 Slope", "slopes", "Slopes/Slope_1x4/Slope_1x4_Complete", 1.0f, {}, {}},
        {"2x2Slope", "2x2 45\u00b0 Slope", "slopes", "Slopes/Slope_2x2/Slope_2x2_Complete", 1.0f, {}, {}},
        {"2x2CornerSlope", "2x2 45\u00b0 Corner", "slopes", "Slopes/Slope_Corner_2x2/Slope_Corner_2x2_Complete", 1.0f, {}, {}},
        {"3x3CornerSlope", "3x3 33\u00b0 Corner", "slopes", "Slopes/Slope_Corner_3x3/Slope_Corner_3x3_Complete", 1.0f, {}, {}},
        {"4x4CornerSlope", "4x4 18\u00b0 Corner", "slopes", "Slopes/Slope_Corner_4x4/Slope_Corner_4x4_Complete", 1.0f, {}, {}},
        {"1x2SlopeInverted", "1x2 45\u00b0 Slope (I)", "slopes", "Slopes/Slope_1x2_Inverted/Slope_1x2_Inverted_Complete", 1.0f, {}, {}},
        {"1x1-2_3Slope", "1x1 2/3 Slope", "slopes", "Slopes/Slope_1x1x2-3/Slope_1x1x2-3_Complete", 1.0f, {0, -90, 0}, {}},
        {"1x4-2_3Slope", "1x4 2/3 Slope", "slopes", "Slopes/Slope_1x4x2-3/Slope_1x4x2-3_Complete", 1.0f, {0, -90, 0}, {}},
        {"1x2Window", "1x2 Window", "misc", "Windows/Window_1x2/Window_1x2_Complete", 1.0f, {}, {}},
        {"FlatPlant", "Flat Plant", "misc", "Plants/Plant_Green_Flat", 1.3f, {}, {}},
        {"ThreeLeafedPlant", "3-Leafed Plant", "misc", "Plants/Plant_Green_MediumHeight", 1.3f, {}, {}},
        {"1x1_1FaceSideStud", "1x1 (1 face)", "side_studs", "SideStudBricks/Brick_1x1_1FaceSideStud/Brick_1x1_1FaceSideStud_Complete", 1.0f, {0, 180, 0}, {}},
        {"1x2_1FaceSideStud", "1x2 (1 face)", "side_studs", "SideStudBricks/Brick_1x2_1FaceSideStud/Brick_1x2_1FaceSideStud_Complete", 1.0f, {0, 180, 0}, {}},
        {"1x4_1FaceSideStud", "1x4 (1 face)", "side_studs", "SideStudBricks/Brick_1x4_1FaceSideStud/Brick_1x4_1FaceSideStud_Complete", 1.0f, {0, 180, 0}, {}},
        {"1x2Masonry", "1x2 Masonry", "misc", "Bricks_Masonry/Brick_1x2_Masonry/Brick_1x2_Masonry_Complete", 1.0f, {}, {}},
        {"1x4Masonry", "1x4 Masonry", "misc", "Bricks_Masonry/Brick_1x4_Masonry/Brick_1x4_Masonry_Complete", 1.0f, {}, {}},
        {"1x3Arch", "1x3 Arch", "misc", "Arches/Brick_1x3_Arch/Brick_1x3_Arch_Complete", 1.0f, {}, {}},
        {"1x4Arch", "1x4 Arch", "misc", "Arches/Brick_1x4_Arch/Brick_1x4_Arch_Complete", 1.0f, {}, {}},
        {"1x6Arch", "1x6 Arch", "misc", "Arches/Brick_1x6_Arch/Brick_1x6_Arch_Complete", 1.0f, {}, {0, -0.03f, 0}},
        {"1x1Pyramid", "1x1 Pyramid", "misc", "Pyramids/Brick_1x1_Pyramid/Brick_1x1_Pyramid_Complete", 1.5f, {}, {}},
    };
    // clang-format on
    const auto& bricks = BrickData::Bricks();
    // Has to stop the test on a mismatch, because the loop runs to the size of the catalogue and
    // indexes the table above with the same i. A longer catalogue would read past the end of the
    // table.
    ASSERT_EQ(bricks.size(), std::size(entries));
    for (size_t i = 0; i < bricks.size(); ++i) {
        const Entry& entry = entries[i];
        SCOPED_TRACE(entry.prefabName);
        const BrickData::Brick& brick = bricks[i];
        EXPECT_EQ(brick.PrefabName, entry.prefabName);
        EXPECT_EQ(brick.DisplayName, entry.displayName);
        EXPECT_EQ(brick.Category, entry.category);
        EXPECT_EQ(brick.CompleteMeshPath, entry.completeMeshPath);
        // Compared exactly, without a tolerance, so the catalogue must hold the same float that a
        // literal such as 0.65f gives.
        EXPECT_EQ(brick.UIScaleModifier, entry.scale);
        EXPECT_EQ(brick.Rotation, entry.rotation);
        EXPECT_EQ(brick.HandSpawnerPositionOffset, entry.offset);
        // The lookup by type name finds the same entry.
        EXPECT_EQ(BrickData::BrickByPrefabName(entry.prefabName).CompleteMeshPath,
                  entry.completeMeshPath);
    }
}

// The type name and the label can differ: "4x2" is shown as "2x4 Brick", and its mesh path says
// 2x4 as well. Since rooms store the type name, the lookup has to go by "4x2" alone.
TEST(BrickData, LookupByPrefabNameIsExact) {
    const BrickData::Brick brick = BrickData::BrickByPrefabName("4x2");
    EXPECT_EQ(brick.DisplayName, "2x4 Brick");

    // Each of these is a near miss: the digits as in the label, a capital X, a trailing space,
    // nothing at all, and a valid name with a suffix. None may be trimmed or folded into a match.
    for (const char* unknown : {"2x4", "4X2", "4x2 ", "", "4x2 - Placed"}) {
        SCOPED_TRACE(unknown);
        const BrickData::Brick none = BrickData::BrickByPrefabName(unknown);
        EXPECT_FALSE(none.Found());
        EXPECT_TRUE(none.DisplayName.empty());
        EXPECT_TRUE(none.CompleteMeshPath.empty());
        EXPECT_TRUE(none.Category.empty());
        EXPECT_EQ(none.Mesh, nullptr);
        // An entry that was not found has scale 0, whereas one built by the constructor without a
        // scale has 1. Code that skips the Found() check would thus get a size of nothing.
        EXPECT_EQ(none.UIScaleModifier, 0.0f);
        EXPECT_EQ(none.Rotation, glm::vec3(0.0f));
        EXPECT_EQ(none.HandSpawnerPositionOffset, glm::vec3(0.0f));
    }
}

TEST(BrickData, LookupByMeshNameTakesTheFirstPathContainingIt) {
    // Made before the first lookup, as it has to be there to record the message each lookup logs.
    LogCapture log;
    // The text also occurs in the paths of 1x10, of the 1x1 brick with a side stud and of the
    // pyramid. The plain 1x1 wins because it comes first, so reordering the catalogue can change
    // what this lookup returns.
    EXPECT_EQ(BrickData::BrickByCompleteMeshName("Brick_1x1").PrefabName, "1x1");
    // Three paths contain this text; the 1x1 is the first of them.
    EXPECT_EQ(BrickData::BrickByCompleteMeshName("1FaceSideStud").PrefabName, "1x1_1FaceSideStud");
    EXPECT_EQ(BrickData::BrickByCompleteMeshName("Plant_Green_MediumHeight").PrefabName,
              "ThreeLeafedPlant");
    // Matching is case-sensitive: a small b finds nothing.
    EXPECT_FALSE(BrickData::BrickByCompleteMeshName("brick_1x1").Found());
    EXPECT_TRUE(log.Contains("Searching for: Brick_1x1"));
    // Four lookups, four messages: the one that found nothing is logged too.
    EXPECT_EQ(log.Count(LogLevel::Log, "Searching for: "), 4);
}

TEST(BrickData, CategoriesKeepCatalogueOrderAndAreCaseSensitive) {
    // Each value holds the first type name and then the number of entries as text, so that both
    // fit in one vector of strings. The six numbers add up to 65, the size of the whole catalogue.
    const std::map<std::string, std::vector<std::string>> firstAndCount = {
        {"bricks", {"1x1", "13"}},
        {"tiles", {"1x1Tile", "14"}},
        {"plates", {"1x1Plate", "16"}},
        {"slopes", {"1x2Slope", "10"}},
        {"side_studs", {"1x1_1FaceSideStud", "3"}},
        {"misc", {"1x2Window", "9"}},
    };
    for (const auto& [category, expected] : firstAndCount) {
        SCOPED_TRACE(category);
        const auto bricks = BrickData::BricksForCategory(category);
        // Stops here on a wrong count, so front() below is never called on an empty list.
        ASSERT_EQ(std::to_string(bricks.size()), expected[1]);
        EXPECT_EQ(bricks.front().PrefabName, expected[0]);
        // Catalogue order: the same sequence as filtering the catalogue itself.
        std::vector<std::string> fromCatalogue;
        // The entries of a category need not stand together. In "misc" the window and the plants
        // come before the side studs and the masonry after them, so a search that stopped at the
        // end of the first run would miss some.
        for (const auto& brick : BrickData::Bricks()) {
            if (brick.Category == category) fromCatalogue.push_back(brick.PrefabName);
        }
        std::vector<std::string> names;
        for (const auto& brick : bricks) names.push_back(brick.PrefabName);
        EXPECT_EQ(names, fromCatalogue);
    }

    std::vector<std::string> sideStuds;
    for (const auto& brick : BrickData::BricksForCategory("side_studs")) {
        sideStuds.push_back(brick.PrefabName);
    }
    EXPECT_EQ(sideStuds, (std::vector<std::string>{"1x1_1FaceSideStud", "1x2_1FaceSideStud",
                                                   "1x4_1FaceSideStud"}));
    // An unknown category gives an empty list and no error; a capital B is enough to make it
    // unknown.
    EXPECT_TRUE(BrickData::BricksForCategory("Bricks").empty());
    EXPECT_TRUE(BrickData::BricksForCategory("").empty());
}

// Only the order of the categories is promised. The order of the bricks inside one category is
// left unchecked, so nothing should be built on it.
TEST(BrickData, AllBricksIsSortedByCategoryOnly) {
    const auto all = BrickData::AllBricks();
    ASSERT_EQ(all.size(), 65u);
    for (std::size_t i = 1; i < all.size(); ++i) {
        EXPECT_LE(all[i - 1].Category, all[i].Category) << "at " << i;
    }
    // The 13 bricks come first and the 14 tiles last, the same numbers as in the category test
    // above.
    EXPECT_TRUE(std::all_of(all.begin(), all.begin() + 13,
                            [](const auto& b) { return b.Category == "bricks"; }));
    EXPECT_TRUE(std::all_of(all.end() - 14, all.end(),
                            [](const auto& b) { return b.Category == "tiles"; }));
    // Every entry is there exactly once.
    std::vector<std::string> names;
    for (const auto& brick : all) names.push_back(brick.PrefabName);
    std::sort(names.begin(), names.end());
    // Equal names stand next to each other after sorting, so finding no equal neighbours means
    // there is no duplicate. Together with the size of 65 this shows that sorting neither lost nor
    // doubled an entry.
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());

    std::vector<std::string> order;
    for (const auto& brick : all) {
        // Adds a category only where it changes from one brick to the next. A category split into
        // two runs would therefore appear twice in the list and fail the comparison.
        if (order.empty() || order.back() != brick.Category) order.push_back(brick.Category);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"bricks", "misc", "plates", "side_studs", "slopes",
                                               "tiles"}));
}

TEST(BrickData, CompareLooksAtTheCategoryAlone) {
    // The three entries differ in name, label, path and scale, so a comparison that used any of
    // those as a tie-breaker would not return 0 for the two in "misc".
    const BrickData::Brick misc("b", "B", "misc", "x", 2.0f);
    const BrickData::Brick bricks("z", "Z", "bricks", "y", 0.5f);
    const BrickData::Brick otherMisc("a", "A", "misc", "w");
    EXPECT_GT(BrickData::BrickCompare(misc, bricks), 0);
    EXPECT_LT(BrickData::BrickCompare(bricks, misc), 0);
    EXPECT_EQ(BrickData::BrickCompare(misc, otherMisc), 0);
    // Ordinal: an upper-case key sorts before every lower-case one.
    EXPECT_LT(BrickData::BrickCompare(BrickData::Brick("a", "A", "Zeta", "p"), bricks), 0);

    std::vector<BrickData::Brick> list = {misc, bricks, otherMisc};
    // Sorts the list in place. The two "misc" entries compare as equal, so the checks below look
    // only at their category and not at which of them comes first.
    BrickData::SortResults(list);
    EXPECT_EQ(list[0].PrefabName, "z");
    EXPECT_EQ(list[1].Category, "misc");
    EXPECT_EQ(list[2].Category, "misc");
}

// The catalogue is shared by the whole process, so a caller that edits what it was given must not
// change it for others. The test alters a full list, a category list and a single entry, then
// reads the catalogue again.
TEST(BrickData, ReturnedListsAreCopies) {
    auto all = BrickData::AllBricks();
    all.front().PrefabName = "changed";
    all.clear();
    auto tiles = BrickData::BricksForCategory("tiles");
    tiles.front().DisplayName = "changed";
    auto found = BrickData::BrickByPrefabName("1x1Tile");
    found.UIScaleModifier = 7.0f;

    EXPECT_EQ(BrickData::AllBricks().size(), 65u);
    EXPECT_EQ(BrickData::BrickByPrefabName("1x1Tile").DisplayName, "1x1 Tile");
    EXPECT_EQ(BrickData::BrickByPrefabName("1x1Tile").UIScaleModifier, 1.0f);
    EXPECT_EQ(BrickData::Bricks().front().PrefabName, "1x1");
}

TEST(BrickData, ConstructorDefaultsAndLoadsFromTheCurrentScene) {
    // This scene is the current one while the test runs, so the constructor looks for its mesh
    // here and not in the scene of the environment.
    Scene scene;
    auto mesh = std::make_shared<const Mesh>();
    // The key carries the folder in front, while the entry below is given only "Custom/Thing": the
    // constructor adds the folder itself.
    scene.resources().Add<Mesh>("BrickModels/Custom/Thing", mesh);
    const BrickData::Brick brick("Thing", "Thing", "misc", "Custom/Thing");
    EXPECT_EQ(brick.Mesh, mesh);
    EXPECT_EQ(brick.UIScaleModifier, 1.0f);
    EXPECT_EQ(brick.Rotation, glm::vec3(0.0f));
    EXPECT_EQ(brick.HandSpawnerPositionOffset, glm::vec3(0.0f));
    // A path with no mesh behind it leaves Mesh null; the entry is still constructed.
    EXPECT_EQ(BrickData::Brick("Other", "Other", "misc", "Custom/Other").Mesh, nullptr);
}

}  // namespace
}  // namespace tessellon
