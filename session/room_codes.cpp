/*
 * Holds the text rules for room codes and room names. The first half checks, pads, groups, types
 * and draws codes, with FormatRoomName building on the padding and the code screen on the unpadded
 * grouping. The second half turns a UTF-8 room name into a title: it decodes a character, changes
 * its case by the locale's rules and encodes it again. The functions keep no state apart from a
 * random generator and a locale, both created on first use and kept.
 */
#include "session/room_codes.h"

#include <locale>
#include <stdexcept>

namespace tessellon {
namespace RoomCodes {

bool IsJoinable(std::string_view code) {
    // Seven digits are refused here, although PressNumberKey passes through that length on the way
    // to eight.
    if (code.size() != 6 && code.size() != 8) return false;
    for (const char c : code) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string RoomPrefix(std::string_view releaseVersion) {
    // The minor version is everything up to the second dot: "0.2.40" -> "0.2".
    const size_t first = releaseVersion.find('.');
    // With fewer than two dots this is npos and the whole version is taken: "0.2" gives "v0.2-"
    // and "3" gives "v3-".
    const size_t second =
        first == std::string_view::npos ? first : releaseVersion.find('.', first + 1);
    return "v" + std::string(releaseVersion.substr(0, second)) + "-";
}

std::string PadRoomNameWithUnderscores(std::string_view code) {
    std::string padded(code);
    // The length check keeps the unsigned subtraction from wrapping; a code longer than MaxLength
    // comes back as it is.
    if (padded.size() < MaxLength) padded.append(MaxLength - padded.size(), '_');
    return padded;
}

std::string FormatRoomName(std::string_view code) {
    // Padding guarantees eight characters, so the fixed substr positions below can't throw.
    // Anything past the eighth is not shown.
    const std::string p = PadRoomNameWithUnderscores(code);
    return "<mspace=0.6em>" + p.substr(0, 2) + " " + p.substr(2, 2) + " " + p.substr(4, 2) + " " +
           p.substr(6, 2) + "</mspace>";
}

std::string FormatRoomNameAnyLenNoMono(std::string_view code) {
    const std::string c(code);
    // The length steps keep each substr start inside the text and avoid a trailing space. "12345"
    // gives "12 34 5", and beyond eight the last group takes the rest.
    if (c.size() < 3) return c;
    if (c.size() <= 4) return c.substr(0, 2) + " " + c.substr(2);
    if (c.size() <= 6) return c.substr(0, 2) + " " + c.substr(2, 2) + " " + c.substr(4);
    return c.substr(0, 2) + " " + c.substr(2, 2) + " " + c.substr(4, 2) + " " + c.substr(6);
}

bool PressNumberKey(std::string& code, std::string_view key) {
    if (key == "<") {
        if (!code.empty()) code.pop_back();
        return true;  // refreshed either way
    }
    // Checked before appending, so at eight characters a digit leaves the code alone and returns
    // false.
    if (code.size() >= MaxLength) return false;
    code += key;
    return true;
}

std::string RandomRoomName(std::mt19937& random) {
    // Both bounds are inclusive, so every draw has six digits and passes IsJoinable without
    // padding.
    std::uniform_int_distribution<int> digits(100000, 999998);
    return std::to_string(digits(random));
}

std::string RandomRoomName() {
    // Seeded once; later calls continue the same stream.
    static std::mt19937 random{std::random_device{}()};
    return RandomRoomName(random);
}

std::string RoomCodeScreenText(std::string_view code) {
    return "Your room code is <b>" + FormatRoomNameAnyLenNoMono(code) +
           "</b>. You can also find this code in the room menu.\n\n"
           "Share this code with friends to play together!";
}

}  // namespace RoomCodes

namespace RoomDisplayName {
namespace {

// Decodes one UTF-8 sequence; malformed bytes come back one at a time as themselves.
char32_t Decode(std::string_view s, size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte tells how many bytes follow: 0xC3 one, 0xE2 two, 0xF0 three. ASCII and lone
    // continuation bytes give none and are returned as they are, as is a sequence cut off by the
    // end of the text.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (extra == 0 || i + static_cast<size_t>(extra) >= s.size() || b >= 0xF8) {
        ++i;
        return b;
    }
    // Keeps the lead byte's payload bits. For "é" (C3 A9) that is 3, and the loop makes (3 << 6) |
    // 0x29 = 0xE9.
    char32_t cp = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            // Only the lead byte is used up, so the byte that broke the sequence is decoded afresh
            // on the next call.
            ++i;
            return b;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

// Picks the shortest form for the code point; 0xE9 becomes C3 A9 again.
void Encode(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The case rules of the user's culture: the environment's locale when it has one with wide
// character tables, else C.UTF-8 (full Unicode case mapping).
const std::ctype<wchar_t>& CultureCase() {
    static const std::locale culture = [] {
        for (const char* name : {"", "C.UTF-8"}) {
            try {
                std::locale candidate(name);
                // Probes for case tables beyond ASCII: the candidate must turn é into É. A name
                // the system lacks throws from the constructor, and the next one is tried.
                if (std::use_facet<std::ctype<wchar_t>>(candidate).toupper(L'\u00e9') == L'\u00c9')
                    return candidate;
            } catch (const std::runtime_error&) {
            }
        }
        return std::locale::classic();
    }();
    // The reference stays valid because the static locale keeps its facet alive.
    return std::use_facet<std::ctype<wchar_t>>(culture);
}

}  // namespace

// Each letter is lower-cased first and raised only at the start of a word, so "JOE'S 2ND room"
// becomes "Joe's 2nd Room".
std::string DisplayNameForRoomName(std::string_view name) {
    if (name.empty()) return "Unnamed Room";
    const auto& rules = CultureCase();
    std::string out;
    out.reserve(name.size());
    bool startOfWord = true;
    size_t i = 0;
    while (i < name.size()) {
        const size_t before = i;
        char32_t cp = Decode(name, i);
        // A well-formed character from 0x80 up takes at least two bytes, so one byte here means
        // malformed input. Encoding it would turn it into a two-byte character.
        if (i - before == 1 && cp >= 0x80) {
            out += static_cast<char>(cp);  // a stray byte passes through unchanged
            startOfWord = true;
            continue;
        }
        const auto wc = static_cast<wchar_t>(cp);
        if (rules.is(std::ctype_base::alpha, wc)) {
            const wchar_t lower = rules.tolower(wc);
            cp = static_cast<char32_t>(startOfWord ? rules.toupper(lower) : lower);
            startOfWord = false;
        } else {
            // Digits and apostrophes stay inside a word ("it's", "2nd"); anything else ends it.
            startOfWord = !(rules.is(std::ctype_base::digit, wc) || cp == U'\'');
        }
        Encode(cp, out);
    }
    return out;
}

}  // namespace RoomDisplayName
}  // namespace tessellon
