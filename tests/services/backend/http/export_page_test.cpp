// The download page of a finished export on the real service: every file with its size, and
// what the LDraw model could not give a part.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "platform/engine/log.h"
#include "tests/services/backend/http/backend_http_fixture.h"

namespace tessellon {
namespace {

using testing::BackendUnderTest;
using testing::EncodeForm;
using testing::StorageKind;

// Creates the room and also submits its bricks.
const std::string Owner = "0123456789abcdef0123456789abcdef";

// Puts a brick of the given type at the origin without rotation. The shared form defaults to a
// quarter turn, so roty and rotw must both be set to reach the identity; rotx, rotz and the colour
// keep their defaults.
std::string SubmitForm(const std::string& room, const std::string& uuid, const std::string& type,
                       const std::string& timestamp) {
    return testing::SubmitFormWith(
        room, uuid, Owner, timestamp,
        {.posx = "0", .posy = "0", .posz = "0", .roty = "0", .rotw = "1", .type = type});
}

TEST(ExportPageTest, ListsEveryFileWithItsSizeAndTheBricksWithoutAnLdrawPart) {
    Log::SetConsoleEnabled(false);
    BackendUnderTest backend(StorageKind::Sqlite);
    const std::string code = backend.CreateRoom(Owner);
    // Bricks are submitted under the version-prefixed name, while the export requests below use
    // the bare code. The 0.2 matches the minorversion CreateRoom sends.
    const std::string room = "v0.2-" + code;
    // One type with an LDraw part and two without, one of them used twice, so the page's brick
    // count and type count differ.
    const std::vector<std::pair<std::string, std::string>> bricks = {
        {"1b4e28ba-2fa1-41d2-883f-0016d3cca427", "4x2"},
        {"6fa459ea-ee8a-4ca4-894e-db77e160355e", "1x1Pyramid"},
        {"7c9e6679-7425-40de-944b-e07fc1f90ae7", "1x1Pyramid"},
        {"9b2c3f1e-1d2a-4c5b-8e7f-0a1b2c3d4e5f", "FlatPlant"}};
    for (std::size_t i = 0; i < bricks.size(); ++i) {
        ASSERT_EQ(backend
                      .Post("/brick-submit2", SubmitForm(room, bricks[i].first, bricks[i].second,
                                                         std::to_string(i + 1)))
                      ->body,
                  "done");
    }
    ASSERT_EQ(backend.Post("/begin-export", EncodeForm({{"room", code}}))->body, "Success");
    std::string page;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The export may still be running when begin-export answers, so the page is asked for again
    // every 20 ms for up to 10 seconds. The last page is kept for the assertion after the loop to
    // print.
    while (std::chrono::steady_clock::now() < deadline) {
        auto answer = backend.Get("/exports/" + code);
        ASSERT_TRUE(answer);
        page = answer->body;
        if (page.find("Your files are ready") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(page.find("Your files are ready"), std::string::npos) << page;

    for (const char* extension : {".gltf", ".obj", ".mtl", ".ldr", ".stl"}) {
        const std::string name = code + extension;
        SCOPED_TRACE(name);
        auto file = backend.Get("/exports/" + code + "/" + name);
        ASSERT_TRUE(file);
        ASSERT_EQ(file->status, 200);
        // The size the page gives is the size served.
        const std::smatch shown = [&] {
            // The match holds iterators into page, so page must not change while shown is in use.
            std::smatch m;
            std::regex_search(page, m,
                              std::regex(">" + name + R"(</a> \(([0-9.]+) (bytes|kB|MB)\))"));
            return m;
        }();
        // The whole match, the number and the unit make 3; a file the page does not list gives 0.
        ASSERT_EQ(shown.size(), 3u) << page;
        const double scale = shown[2] == "bytes" ? 1 : shown[2] == "kB" ? 1e3 : 1e6;
        // Bytes must match exactly. Larger units are shown to one decimal, so rounding may be off
        // by half of 0.1 unit: 1234 bytes shown as 1.2 kB are 34 off, within the 50 allowed.
        EXPECT_NEAR(std::stod(shown[1]) * scale, static_cast<double>(file->body.size()),
                    scale == 1 ? 0 : 0.05 * scale);
    }
    auto stl = backend.Get("/exports/" + code + "/" + code + ".stl");
    EXPECT_EQ(stl->get_header_value("Content-Type"), "model/stl");
    auto ldr = backend.Get("/exports/" + code + "/" + code + ".ldr");
    // 3001.dat is LDraw's 2x4 brick, the part for the one 4x2 in the room.
    EXPECT_NE(ldr->body.find("3001.dat"), std::string::npos);
    // Two pyramids and one plant make 3 bricks of 2 types. The page shows the type names with
    // spaces, unlike the submitted "1x1Pyramid" and "FlatPlant".
    EXPECT_NE(page.find("3 bricks of 2 types without a standard LDraw part (1x1 Pyramid, Flat "
                        "Plant) are comment lines in it."),
              std::string::npos)
        << page;
}

}  // namespace
}  // namespace tessellon
