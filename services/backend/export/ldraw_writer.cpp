/*
 * Turns a room's bricks into an LDraw text model and reads back the counts kept in its header.
 * WriteLdraw goes through the bricks twice: once to count those without a part, since the header
 * comes first, and once to write each brick's lines. Placement works out a brick's colour,
 * position and matrix, going from the game's frame with y up to LDraw's with y down.
 * ReadLdrawSummary relies on the prefixes and line order WriteLdraw uses, so the two must change
 * together.
 */
#include "services/backend/export/ldraw_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <stdexcept>

#include "assets/brick_dimensions.h"
#include "assets/brick_shape.h"
#include "catalogue/brick_catalogue_table.h"
#include "services/backend/export/ldraw_colours.h"
#include "services/backend/export/ldraw_parts.h"

namespace tessellon {
namespace {

constexpr std::string_view Eol = "\r\n";
// Neither prefix begins the other, as one has a colon where the other has a space, so
// ReadLdrawSummary cannot take one line for the other. A change to either text makes the summary
// of models already written unreadable.
constexpr std::string_view CountPrefix = "0 // Bricks: ";
constexpr std::string_view WithoutPrefix = "0 // Bricks without an LDraw part: ";

// LDraw units per game metre: a stud pitch is 20, a brick layer 24.
constexpr double UnitsAcross = 20.0 / static_cast<double>(brick::StudPitch);
constexpr double UnitsUp = 24.0 / static_cast<double>(brick::BrickLayer);

using Matrix = std::array<std::array<double, 3>, 3>;

// The rotation of a stored quaternion, normalised in double so that a quarter turn stored in
// floats gives exact zeros and ones. A quaternion of (near) zero length is no turn.
Matrix RotationOf(const BrickValues& b) {
    double w = b.rotW, x = b.rotX, y = b.rotY, z = b.rotZ;
    const double length = std::sqrt(w * w + x * x + y * y + z * z);
    // The negated comparison also catches a NaN length, which then counts as no turn.
    if (!(length > 1e-9)) {
        w = 1;
        x = y = z = 0;
    } else {
        w /= length;
        x /= length;
        y /= length;
        z /= length;
    }
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
             {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
             {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k) m[i][j] += a[i][k] * b[k][j];
        }
    }
    return m;
}

// A turn of n quarter turns about +y; exact, so that it adds no rounding.
Matrix QuarterTurns(int n) {
    static constexpr std::array<std::array<int, 2>, 4> CosSin = {
        {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};
    // The remainder of a negative n is negative in C++, hence the added 4: -1 gives index 3, three
    // quarter turns, the same as one back.
    const auto& [c, s] = CosSin[static_cast<std::size_t>(((n % 4) + 4) % 4)];
    // For n = 1, c is 0 and s is 1, so (1, 0, 0) goes to (0, 0, -1): +x to -z, as quarterTurns is
    // defined.
    return {{{double(c), 0, double(s)}, {0, 1, 0}, {double(-s), 0, double(c)}}};
}

// Drops trailing zeros: with four decimals, 20 goes from "20.0000" through "20." to "20", and
// -0.00001 from "-0.0000" to "0". The search for a point protects the zeros of a number written
// without decimals.
std::string Number(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

// Stored text inside a comment line: a line break in it would start a new LDraw line.
std::string CommentText(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
        // text would turn into question marks.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return s;
}

// The colour, position and matrix of a part line: "4 0 -24 0 1 0 0 0 1 0 0 0 1".
std::string Placement(const BrickValues& brick, const BrickShape* shape,
                      const LdrawPartEntry* part) {
    const Matrix game = RotationOf(brick);
    // The part's origin is the top of its body, half its height above the brick's origin.
    const double halfBody = shape ? 0.5 * static_cast<double>(shape->bodyHeight) * UnitsUp : 0.0;
    // For an upright brick one layer high that rests on the floor, y is 12 here, halfBody adds 12,
    // and the mirroring below makes the sum -24.
    std::array<double, 3> at = {
        static_cast<double>(brick.posX) * UnitsAcross,
        (static_cast<double>(brick.posY) - static_cast<double>(brick::FloorSurfaceY)) * UnitsUp,
        static_cast<double>(brick.posZ) * UnitsAcross};
    // Column 1 of the matrix is the way the brick's own up axis points, so the step to the top
    // follows a tilted brick. halfBody is already in LDraw units.
    for (int i = 0; i < 3; ++i) at[i] += game[i][1] * halfBody;
    // The quarter turn stands on the right and so acts first, in the part's own frame. It leaves
    // the y axis alone, which is why the offset above can use the unturned matrix.
    const Matrix turned = Multiply(game, QuarterTurns(part ? part->quarterTurns : 0));
    // The game's frame is LDraw's with y mirrored: x' = F x, M' = F M F, F = diag(1, -1, 1).
    constexpr std::array<double, 3> F = {1, -1, 1};
    std::string s = std::to_string(NearestLdrawColour(brick.color).code);
    for (int i = 0; i < 3; ++i) s += " " + Number(F[i] * at[i], 4);
    for (int i = 0; i < 3; ++i) {
        // The signs flip just the entries with exactly one index equal to 1, so the result is
        // still a rotation and the part is not mirrored.
        for (int j = 0; j < 3; ++j) s += " " + Number(F[i] * F[j] * turned[i][j], 9);
    }
    return s;
}

std::string DisplayName(const std::string& type) {
    const BrickCatalogueEntry* entry = FindCatalogueEntry(type);
    const std::string name = entry ? std::string(entry->displayName) : "unknown type";
    return CommentText(name + " (" + type + ")");
}

std::string Joined(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& name : names) s += (s.empty() ? "" : ", ") + name;
    return s;
}

}  // namespace

LdrawSummary WriteLdraw(const std::filesystem::path& file, const std::string& roomCode,
                        const std::vector<BrickValues>& bricks) {
    LdrawSummary summary;
    summary.bricks = bricks.size();
    std::set<std::string> without;
    // This test for a missing part must stay the same as the one in the writing loop, or the
    // header's count would not match the lines. The set gives each name once, in sorted order.
    for (const BrickValues& brick : bricks) {
        const LdrawPartEntry* part = FindLdrawPart(brick.type);
        if (part == nullptr || part->file.empty()) {
            ++summary.withoutPart;
            const BrickCatalogueEntry* entry = FindCatalogueEntry(brick.type);
            without.insert(CommentText(entry ? entry->displayName : brick.type));
        }
    }
    summary.typesWithoutPart.assign(without.begin(), without.end());

    // Binary mode keeps Eol as it is; text mode on Windows would add a second carriage return.
    std::ofstream out(file, std::ios::binary);
    if (!out) throw std::runtime_error("cannot write " + file.string());
    const std::string code = CommentText(roomCode);
    out << "0 Tessellon room " << code << Eol << "0 Name: " << code << ".ldr" << Eol
        << "0 Author: Tessellon" << Eol << CountPrefix << summary.bricks << Eol << WithoutPrefix
        << summary.withoutPart;
    if (!summary.typesWithoutPart.empty()) out << " (" << Joined(summary.typesWithoutPart) << ")";
    out << Eol;
    for (const BrickValues& brick : bricks) {
        const LdrawPartEntry* part = FindLdrawPart(brick.type);
        const BrickShape* shape = FindBrickShape(brick.type);
        const std::string placement = Placement(brick, shape, part);
        if (part != nullptr && !part->file.empty()) {
            out << "0 // " << DisplayName(brick.type) << Eol << "1 " << placement << " "
                << part->file << Eol;
        } else {
            out << "0 // " << DisplayName(brick.type) << ", no LDraw part"
                << (part ? " (" + std::string(part->note) + ")" : std::string()) << ": "
                << placement << Eol;
        }
    }
    // Closing flushes what is still buffered, so a disk that fills up at the end is noticed by the
    // check that follows.
    out.close();
    if (!out) throw std::runtime_error("cannot finish " + file.string());
    return summary;
}

std::optional<LdrawSummary> ReadLdrawSummary(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::optional<LdrawSummary> summary;
    bool counted = false;
    std::string line;
    // The summary stands on the fourth and fifth lines, so a long model need not be read through.
    for (int n = 0; n < 8 && std::getline(in, line); ++n) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Parses the number after the prefix into value and returns the rest of the line. A null
        // data pointer means failure; an empty rest, as when no types are listed, still points
        // into the line.
        auto number = [&](std::string_view prefix, std::size_t& value) {
            if (!line.starts_with(prefix)) return std::string_view();
            const char* begin = line.data() + prefix.size();
            const auto [end, ec] = std::from_chars(begin, line.data() + line.size(), value);
            if (ec != std::errc()) return std::string_view();
            return std::string_view(end, static_cast<std::size_t>(line.data() + line.size() - end));
        };
        std::size_t value = 0;
        if (line.starts_with(CountPrefix)) {
            counted = number(CountPrefix, value).data() != nullptr;
            if (counted) {
                summary.emplace();
                summary->bricks = value;
            }
        } else if (counted && line.starts_with(WithoutPrefix)) {
            std::string_view rest = number(WithoutPrefix, value);
            if (rest.data() == nullptr) return std::nullopt;
            summary->withoutPart = value;
            if (rest.starts_with(" (") && rest.ends_with(")")) {
                // " (A, B)" becomes "A, B". The loop takes "A", goes on at 3, takes "B", and ends
                // as start becomes 6, past the size of 4.
                rest = rest.substr(2, rest.size() - 3);
                for (std::size_t start = 0; start <= rest.size();) {
                    const std::size_t comma = std::min(rest.find(", ", start), rest.size());
                    summary->typesWithoutPart.emplace_back(rest.substr(start, comma - start));
                    start = comma + 2;
                }
            }
            return summary;
        }
    }
    return std::nullopt;
}

}  // namespace tessellon
