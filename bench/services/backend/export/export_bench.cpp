// The export of a large room: time and file sizes of every export file, and the time and peak
// memory of the LDraw and STL writers on their own (the STL is streamed: its peak should not
// grow with the room).
//   backend_export_bench [BRICKS]   (default 50000; ten brick types in twenty colours)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "services/backend/export/catalogue_mesh_source.h"
#include "services/backend/export/ldraw_writer.h"
#include "services/backend/export/room_export_writer.h"
#include "services/backend/export/stl_writer.h"

namespace {

// Builds a synthetic room in memory, times the STL writer, then the LDraw writer, then the full
// room export, and prints the figures before deleting its temporary directory. Peak memory comes
// from ru_maxrss, which Linux reports in kilobytes for the whole process and which never goes
// down. The order therefore matters: the STL writer runs first so that no other writer's peak
// hides its own, and the LDraw figures start from the peak the STL run left.
double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The two peaks differ only if write() pushed the process above its earlier maximum. write() must
// leave its output at `file`, because file_size throws when nothing is there.
template <typename Write>
void TimeAlone(const char* what, const std::filesystem::path& file, Write write) {
    const double peakBefore = PeakMegabytes();
    const auto start = std::chrono::steady_clock::now();
    write();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s alone: %.2f s, %.1f MB, peak memory %.1f MB -> %.1f MB\n", what, seconds,
                static_cast<double>(std::filesystem::file_size(file)) / 1e6, peakBefore,
                PeakMegabytes());
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tessellon;
    const int count = argc > 1 ? std::atoi(argv[1]) : 50000;
    const char* types[] = {"4x2", "2x2", "1x1", "1x2", "1x4", "2x3", "2x4", "1x6", "2x6", "1x3"};
    std::vector<BrickValues> bricks(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        BrickValues& b = bricks[static_cast<std::size_t>(i)];
        char uuid[37];
        std::snprintf(uuid, sizeof uuid, "00000000-0000-4000-8000-%012d", i);
        b.uuid = uuid;
        // Since 10 divides 20, types and colours make twenty pairs, not two hundred: every brick
        // with i % 20 == 13 is a "1x2".
        b.type = types[i % 10];
        // The largest multiple, 19 * 0x0a0b0c = 0xbed1e4, stays within the low three bytes, so the
        // top byte is ff for every brick.
        b.color =
            static_cast<std::int32_t>(0xff000000u | static_cast<std::uint32_t>(i % 20) * 0x0a0b0c);
        // Brick 12345 lands in column 45, row 23 of layer 1: x 3.6, y 0.0672, z 1.84.
        b.posX = static_cast<float>(i % 100) * 0.08f;
        b.posY = static_cast<float>(i / 10000) * 0.0672f;
        b.posZ = static_cast<float>((i / 100) % 100) * 0.08f;
        b.rotW = 1;
    }
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tessellon-export-bench-" + std::to_string(::getpid()));
    CatalogueMeshSource meshes;
    meshes.MeshFor("4x2");  // the catalogue's meshes are made once, outside the timing
    for (const char* type : types) meshes.SolidMeshFor(type);
    std::filesystem::create_directories(dir);
    TimeAlone("STL", dir / "alone.stl",
              [&] { WriteStl(dir / "alone.stl", "123456", bricks, meshes); });
    TimeAlone("LDraw", dir / "alone.ldr", [&] { WriteLdraw(dir / "alone.ldr", "123456", bricks); });
    const auto start = std::chrono::steady_clock::now();
    WriteRoomExport(dir / "job", "123456", bricks, meshes);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("export of %d bricks: %.2f s\n", count, seconds);
    // The names must come from the same room code as the export above, or the sizes would be
    // looked up under other file names.
    for (const std::string& name : ExportFileNames("123456")) {
        std::printf("  %s: %.1f MB\n", name.c_str(),
                    static_cast<double>(std::filesystem::file_size(dir / "job" / name)) / 1e6);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
