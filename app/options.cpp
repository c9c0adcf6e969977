/*
 * Turns the command line into an Options value, or into an error text when a word is unknown or a
 * value is missing or malformed. ParseOptions walks the arguments from left to right, handles the
 * general options itself and passes the rest to ParseDesktopOption, which shares its index and its
 * Options. An option that takes a value moves the index past it, so the loop goes on at the next
 * option. The first error ends the walk and no Options are returned; when an option is repeated,
 * the later value wins.
 */
#include "app/options.h"

#include <charconv>

namespace tessellon {
namespace {

// Accepts the text only if the number uses up all of it: "12" passes, while "12px", " 12", "+12"
// and the empty string fail, as does a value too large for T. The output may already have been
// written when the answer is false, as it is with 12 for "12px".
template <class T>
bool WholeNumber(const std::string& text, T& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// The desktop window's options: nothing when `args[i]` is none of them, else an empty string
// or the error.
std::optional<std::string> ParseDesktopOption(const std::vector<std::string>& args, size_t& i,
                                              Options& options) {
    const std::string& arg = args[i];
    if (arg == "--fullscreen") {
        options.fullscreen = true;
        return std::string();
    }
    if (arg == "--window") {
        // A missing value becomes the empty string, which has no x and so ends in the same error
        // as a malformed one.
        const std::string value = i + 1 < args.size() ? args[++i] : "";
        // The first x splits the value: 1280x720 gives 1280 and 720, while 800x600x2 leaves 600x2
        // for the height and is refused.
        const size_t x = value.find('x');
        int w = 0, h = 0;
        if (x == std::string::npos || !WholeNumber(value.substr(0, x), w) ||
            !WholeNumber(value.substr(x + 1), h) || w < 64 || h < 64 || w > 16384 || h > 16384)
            return "--window needs WIDTHxHEIGHT (64 to 16384 pixels each), not \"" + value + "\"";
        options.windowWidth = w;
        options.windowHeight = h;
        return std::string();
    }
    if (arg == "--input-script") {
        if (i + 1 >= args.size()) return "--input-script needs a file";
        options.inputScript = args[++i];
        return std::string();
    }
    if (arg == "--screenshot-at") {
        long frame = -1;
        // Both words must be there before either is read. Frame 0 is allowed, and the index moves
        // only once both are accepted.
        if (i + 2 >= args.size() || !WholeNumber(args[i + 1], frame) || frame < 0 ||
            args[i + 2].empty())
            return std::string("--screenshot-at needs a frame number and a file");
        options.screenshotFrame = frame;
        options.screenshotPath = args[i + 2];
        i += 2;
        return std::string();
    }
    return std::nullopt;
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--console") {
            options.console = true;
        } else if (arg == "--skip-tutorial") {
            options.skipTutorial = true;
        } else if (arg == "--data" || arg == "--backend" || arg == "--rooms") {
            if (i + 1 >= args.size()) return {std::nullopt, arg + " needs a value"};
            // arg still refers to the option's own word after the index moves, so the tests below
            // keep working. The next word is taken as the value even if it starts with dashes.
            const std::string& value = args[++i];
            if (arg == "--data") {
                options.dataDir = value;
            } else if (arg == "--backend") {
                if (value.rfind("http://", 0) != 0 && value.rfind("https://", 0) != 0) {
                    return {std::nullopt, "--backend needs an http:// or https:// URL"};
                }
                options.backend = value;
            } else {
                // The last colon separates the port, so a:b:7000 gives the host a:b and port 7000.
                // Without a colon, begin falls back to the start of the value so that from_chars
                // has a valid range; the test below then refuses the value.
                const size_t colon = value.rfind(':');
                int port = 0;
                const char* begin = value.data() + (colon == std::string::npos ? 0 : colon + 1);
                auto [end, ec] = std::from_chars(begin, value.data() + value.size(), port);
                if (colon == std::string::npos || colon == 0 || ec != std::errc() ||
                    end != value.data() + value.size() || port <= 0 || port > 65535) {
                    return {std::nullopt, "--rooms needs HOST:PORT, not \"" + value + "\""};
                }
                options.roomsHost = value.substr(0, colon);
                options.roomsPort = port;
            }
        } else if (arg == "--audio") {
            if (i + 1 >= args.size() || (args[i + 1] != "openal" && args[i + 1] != "none")) {
                return {std::nullopt, "--audio needs openal or none"};
            }
            options.audio = args[++i];
        } else if (arg == "--frames") {
            if (i + 1 >= args.size()) return {std::nullopt, "--frames needs a number"};
            const std::string& value = args[++i];
            int frames = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), frames);
            // The default of -1, which means no limit, can't be given here; 0 can.
            if (ec != std::errc() || end != value.data() + value.size() || frames < 0) {
                return {std::nullopt,
                        "--frames needs a whole number of 0 or more, not \"" + value + "\""};
            }
            options.frames = frames;
        } else if (auto desktop = ParseDesktopOption(args, i, options)) {
            if (!desktop->empty()) return {std::nullopt, *desktop};
        } else {
            return {std::nullopt, "unknown option \"" + arg + "\""};
        }
    }
    return {options, {}};
}

std::string UsageText() {
    return "usage: tessellon [--headless] [--console] [--frames N] [--data DIR] [--backend URL]\n"
           "                 [--rooms HOST:PORT] [--user-id ID] [--ca-file FILE] [--audio "
           "openal|none]\n"
           "                 [--skip-tutorial] [--version]\n"
           "  --headless        run without a window or audio device\n"
           "  --console         read commands on standard input, answer in JSON lines\n"
           "  --frames N        run N frames, then exit\n"
           "  --data DIR        keep the settings store in DIR\n"
           "  --backend URL     the backend service (all three hosts)\n"
           "  --rooms HOST:PORT the room service\n"
           "  --user-id ID      play as this user instead of the device's identifier\n"
           "                    (8 to 64 of a-z, 0-9, - and _)\n"
           "  --ca-file FILE    trust the certificate authorities of this PEM file\n"
           "  --skip-tutorial   start at the main menu: the tutorial counts as played\n"
           "  --audio openal|none  the system's sound output and microphone (the default with a\n"
           "                    window), or none: silent, no microphone (the default headless)\n"
           "  --version         print the version and exit\n"
           "  --window WxH      the window's size (default 1280x720); --fullscreen\n"
           "  --input-script FILE  replay timed keys and mouse events in the window\n"
           "  --screenshot-at FRAME FILE  write that frame's picture (.png, .jpg, .ppm)\n"
           "Backend hosts one by one: --functions-host, --region-host, --website-host;\n"
           "--community-link URL (where the upstream error sends players for help; none by\n"
           "default), --client-config FILE; each also TESSELLON_* in the environment.\n";
}

}  // namespace tessellon
