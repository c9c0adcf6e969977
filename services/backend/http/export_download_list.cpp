/*
 * Builds the HTML list of download links for one room's export, followed by hints on opening the
 * files. The disk decides what is shown: a file name counts when its size can be read, and the
 * .ldr and .stl files found on the way switch on paragraphs of their own. The LDraw paragraph also
 * needs a summary read back from the .ldr file.
 */
#include "services/backend/http/export_download_list.h"

#include <cstdio>
#include <system_error>

#include "services/backend/export/ldraw_writer.h"
#include "services/backend/export/room_export_writer.h"
#include "services/backend/http/html_page.h"

namespace tessellon {
namespace {

std::string SizeText(std::uintmax_t bytes) {
    char text[32];
    if (bytes < 1000) {
        std::snprintf(text, sizeof(text), "%ju bytes", bytes);
    } else if (bytes < 1000 * 1000) {
        std::snprintf(text, sizeof(text), "%.1f kB", static_cast<double>(bytes) / 1e3);
    } else {
        std::snprintf(text, sizeof(text), "%.1f MB", static_cast<double>(bytes) / 1e6);
    }
    return text;
}

// Three bricks of two types give "3 bricks of 2 types ... are comment lines"; a single one gives
// "1 brick of 1 type ... is a comment line". The type names are escaped since they go into HTML.
std::string LdrawText(const LdrawSummary& summary) {
    std::string text = "<p>The .ldr file opens in brick CAD programs that read LDraw. ";
    if (summary.withoutPart == 0) return text + "Every brick in it is a standard part.</p>";
    std::string types;
    for (const std::string& type : summary.typesWithoutPart) {
        types += (types.empty() ? "" : ", ") + HtmlEscape(type);
    }
    const bool one = summary.withoutPart == 1;
    return text + std::to_string(summary.withoutPart) + (one ? " brick" : " bricks") + " of " +
           std::to_string(summary.typesWithoutPart.size()) +
           (summary.typesWithoutPart.size() == 1 ? " type" : " types") +
           " without a standard LDraw part (" + types + ") " + (one ? "is a" : "are") + " comment" +
           (one ? " line" : " lines") + " in it.</p>";
}

}  // namespace

std::string ExportDownloadList(const std::filesystem::path& directory, const std::string& roomCode,
                               const std::string& publicUrl) {
    std::string list = "<ul>";
    bool ldraw = false, stl = false;
    for (const std::string& name : ExportFileNames(roomCode)) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(directory / name, error);
        // This form of file_size reports through the error code and does not throw for a missing
        // file, so the loop just goes on.
        if (error) continue;
        ldraw = ldraw || name.ends_with(".ldr");
        stl = stl || name.ends_with(".stl");
        const std::string link = publicUrl + "/exports/" + roomCode + "/" + name;
        list += "<li><a href=\"" + HtmlEscape(link) + "\" download>" + HtmlEscape(name) + "</a> (" +
                SizeText(size) + ")</li>";
    }
    list +=
        "</ul><p>The .gltf file opens in Blender (File, Import, glTF 2.0); the .obj file "
        "needs the .mtl file beside it for its colours.</p>";
    if (ldraw) {
        if (auto summary = ReadLdrawSummary(directory / (roomCode + ".ldr"))) {
            list += LdrawText(*summary);
        }
    }
    if (stl) {
        list +=
            "<p>The .stl file is the room as one solid for a 3D printer, in millimetres at the "
            "size of real bricks.</p>";
    }
    return list;
}

}  // namespace tessellon
