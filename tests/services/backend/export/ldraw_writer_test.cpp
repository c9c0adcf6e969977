// The LDraw model: part lines that brick CAD programs place exactly where the game has the
// bricks, and comments for what LDraw has no part for.

#include "services/backend/export/ldraw_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include <glm/gtc/quaternion.hpp>

#include "assets/brick_dimensions.h"
#include "tests/services/backend/export/export_test_bricks.h"
#include "tests/services/backend/test_databases.h"

namespace tessellon {
namespace {

using brick::BrickLayer;
using brick::FloorSurfaceY;
using brick::PlateLayer;
using brick::StudPitch;

BrickValues Brick(std::string type, std::int32_t color, glm::vec3 position,
                  glm::quat rotation = glm::quat(1, 0, 0, 0)) {
    return testing::PlacedBrick("00000000-0000-4000-8000-000000000001", std::move(type), color,
                                position, rotation);
}

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file's lines without their CRLF; a line ending in a bare LF is kept with a marker.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        if (line.empty() || line.back() != '\r') {
            line += " <not CRLF>";
        } else {
            line.pop_back();
        }
        lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::vector<double> Numbers(const std::string& line, std::size_t from, std::size_t count) {
    std::istringstream in(line);
    std::string word;
    std::vector<double> numbers;
    for (std::size_t i = 0; in >> word; ++i) {
        if (i >= from && i < from + count) numbers.push_back(std::stod(word));
    }
    return numbers;
}

// The brick's rotation as LDraw has it: the game's frame with y mirrored.
glm::dmat3 LdrawMatrix(glm::quat q) {
    const glm::dmat3 game = glm::mat3_cast(glm::dquat(glm::normalize(glm::dquat(q))));
    const glm::dmat3 mirror(1, 0, 0, 0, -1, 0, 0, 0, 1);
    return mirror * game * mirror;
}

class LdrawWriterTest : public ::testing::Test {
protected:
    std::vector<std::string> Write(const std::vector<BrickValues>& bricks) {
        _file = testing::FreshTempDir("ldraw") / "123456.ldr";
        _summary = WriteLdraw(_file, "123456", bricks);
        return Lines(ReadAll(_file));
    }

    std::filesystem::path _file;
    LdrawSummary _summary;
};

// On the floor (y = 0 in LDraw) and stacked, turned a quarter, tilted on its side, in the
// nearest colours; the part's origin is the top of its body.
TEST_F(LdrawWriterTest, ASmallRoomHasItsPartsColoursPositionsAndMatrices) {
    const float onFloor = FloorSurfaceY + BrickLayer * 0.5f;
    const glm::quat quarter = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    const glm::quat tilted = glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0));
    struct Case {
        BrickValues brick;
        const char* comment;
        const char* line;
    };
    const std::vector<Case> cases = {
        {Brick("4x2", static_cast<std::int32_t>(0xffb40000), {0, onFloor, 0}),
         "0 // 2x4 Brick (4x2)", "1 4 0 -24 0 1 0 0 0 1 0 0 0 1 3001.dat"},
        // A plate on top of that brick, a stud right and two studs nearer; the game's own red.
        {Brick("2x2Plate", static_cast<std::int32_t>(0xffdb1a12),
               {StudPitch, FloorSurfaceY + BrickLayer + PlateLayer * 0.5f, -2 * StudPitch}),
         "0 // 2x2 Plate (2x2Plate)", "1 4 20 -32 -40 1 0 0 0 1 0 0 0 1 3022.dat"},
        // A quarter turn takes the brick's +x to -z in both frames.
        {Brick("1x2", static_cast<std::int32_t>(0xffecd027), {3 * StudPitch, onFloor, 0}, quarter),
         "0 // 1x2 Brick (1x2)", "1 14 60 -24 0 0 0 1 0 1 0 -1 0 0 3004.dat"},
        // On its side: its top faces +z, so its origin is half a brick that way from its centre.
        {Brick("1x1", -1, {0, onFloor + BrickLayer, 5 * StudPitch}, tilted), "0 // 1x1 Brick (1x1)",
         "1 15 0 -36 112 1 0 0 0 0 1 0 -1 0 3005.dat"},
        // The 2/3 slope's part falls towards -z, the game's towards -x: turned a quarter.
        {Brick("1x1-2_3Slope", static_cast<std::int32_t>(0xff000000),
               {0, FloorSurfaceY + PlateLayer, 0}),
         "0 // 1x1 2/3 Slope (1x1-2_3Slope)", "1 0 0 -16 0 0 0 1 0 1 0 -1 0 0 54200.dat"},
        {Brick("1x6Arch", static_cast<std::int32_t>(0xff8a8a8a),
               {0, FloorSurfaceY + BrickLayer, 0}),
         "0 // 1x6 Arch (1x6Arch)", "1 7 0 -48 0 1 0 0 0 1 0 0 0 1 3307.dat"},
    };
    std::vector<BrickValues> bricks;
    for (const Case& c : cases) bricks.push_back(c.brick);
    const std::vector<std::string> lines = Write(bricks);

    ASSERT_EQ(lines.size(), 5 + 2 * cases.size());
    EXPECT_EQ(lines[0], "0 Tessellon room 123456");
    EXPECT_EQ(lines[1], "0 Name: 123456.ldr");
    EXPECT_EQ(lines[2], "0 Author: Tessellon");
    EXPECT_EQ(lines[3], "0 // Bricks: 6");
    EXPECT_EQ(lines[4], "0 // Bricks without an LDraw part: 0");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(lines[5 + 2 * i], cases[i].comment);
        EXPECT_EQ(lines[6 + 2 * i], cases[i].line) << cases[i].comment;
    }
    EXPECT_EQ(_summary.bricks, 6u);
    EXPECT_EQ(_summary.withoutPart, 0u);
}

TEST_F(LdrawWriterTest, ABrickAtAnAngleOffTheGridKeepsItsExactMatrix) {
    const glm::quat q = glm::angleAxis(glm::radians(31.7f), glm::normalize(glm::vec3(1, 2, 3)));
    const std::vector<std::string> lines = Write({Brick("2x2", -1, {0.3f, 0.2f, -0.1f}, q)});
    ASSERT_EQ(lines.size(), 7u);
    const std::vector<double> m = Numbers(lines[6], 5, 9);
    ASSERT_EQ(m.size(), 9u);
    const glm::dmat3 expected = LdrawMatrix(q);
    glm::dmat3 written;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            written[j][i] = m[static_cast<std::size_t>(3 * i + j)];  // rows a b c, d e f, g h i
            EXPECT_NEAR(written[j][i], expected[j][i], 1e-9) << "row " << i << " column " << j;
        }
    }
    // A rotation still: orthonormal, not mirrored.
    const glm::dmat3 identity = glm::transpose(written) * written;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(identity[j][i], i == j ? 1.0 : 0.0, 1e-8);
    }
    EXPECT_NEAR(glm::determinant(written), 1.0, 1e-8);
    // The origin is half a brick along the brick's own up from its centre.
    const std::vector<double> at = Numbers(lines[6], 2, 3);
    const glm::dvec3 up = expected * glm::dvec3(0, -12, 0);
    EXPECT_NEAR(at[0], 0.3 / StudPitch * 20 + up.x, 1e-3);
    EXPECT_NEAR(at[1], -(0.2 - FloorSurfaceY) / BrickLayer * 24 + up.y, 1e-3);
    EXPECT_NEAR(at[2], -0.1 / StudPitch * 20 + up.z, 1e-3);
}

TEST_F(LdrawWriterTest, TypesWithoutAPartAreCommentsThatTheSummaryCounts) {
    const std::vector<std::string> lines =
        Write({Brick("1x1Pyramid", static_cast<std::int32_t>(0xffb40000),
                     {0, FloorSurfaceY + BrickLayer * 0.5f, 0}),
               Brick("4x2", -1, {1, 0, 1}), Brick("1x1Pyramid", -1, {2, 0, 2}),
               // A stored type is outside text: its line break must not start a part line.
               Brick("Odd\r\n1 4 0 0 0 1 0 0 0 1 0 0 0 1 3001.dat", -1, {3, 0, 3})});
    EXPECT_EQ(lines[4],
              "0 // Bricks without an LDraw part: 3 (1x1 Pyramid, Odd??1 4 0 0 0 1 0 0 0 1 0 0 0 1 "
              "3001.dat)");
    ASSERT_EQ(lines.size(), 5u + 1 + 2 + 1 + 1);
    EXPECT_EQ(lines[5],
              "0 // 1x1 Pyramid (1x1Pyramid), no LDraw part (no standard 1 x 1 pyramid brick): "
              "4 0 -24 0 1 0 0 0 1 0 0 0 1");
    EXPECT_EQ(lines[6], "0 // 2x4 Brick (4x2)");
    EXPECT_TRUE(lines[7].starts_with("1 15 ")) << lines[7];
    EXPECT_TRUE(lines[8].starts_with("0 // 1x1 Pyramid (1x1Pyramid), no LDraw part")) << lines[8];
    EXPECT_TRUE(lines[9].starts_with("0 // unknown type (Odd??1 4 0 0 0 1"));
    int partLines = 0;
    for (const std::string& line : lines) partLines += line.starts_with("1 ") ? 1 : 0;
    EXPECT_EQ(partLines, 1);

    EXPECT_EQ(_summary.bricks, 4u);
    EXPECT_EQ(_summary.withoutPart, 3u);
    const std::optional<LdrawSummary> read = ReadLdrawSummary(_file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->bricks, 4u);
    EXPECT_EQ(read->withoutPart, 3u);
    EXPECT_EQ(read->typesWithoutPart, _summary.typesWithoutPart);
    EXPECT_EQ(read->typesWithoutPart.front(), "1x1 Pyramid");
}

TEST(LdrawSummaryTest, AFileWithoutTheSummaryHasNone) {
    const std::filesystem::path dir = testing::FreshTempDir("ldraw-summary");
    const std::vector<std::pair<const char*, const char*>> files = {
        {"empty", ""},
        {"another tool's model",
         "0 Model\r\n0 Name: a.ldr\r\n1 4 0 0 0 1 0 0 0 1 0 0 0 1 3001.dat\r\n"},
        {"a count that is no number", "0 // Bricks: x\r\n0 // Bricks without an LDraw part: 1\r\n"},
    };
    for (const auto& [name, text] : files) {
        std::ofstream(dir / name, std::ios::binary) << text;
        EXPECT_FALSE(ReadLdrawSummary(dir / name)) << name;
    }
    EXPECT_FALSE(ReadLdrawSummary(dir / "missing"));
}

}  // namespace
}  // namespace tessellon
