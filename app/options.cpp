#include "app/options.h"

#include <charconv>

namespace tessellon {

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
        } else if (arg == "--frames") {
            if (i + 1 >= args.size()) return {std::nullopt, "--frames needs a number"};
            const std::string& value = args[++i];
            int frames = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), frames);
            if (ec != std::errc() || end != value.data() + value.size() || frames < 0) {
                return {std::nullopt,
                        "--frames needs a whole number of 0 or more, not \"" + value + "\""};
            }
            options.frames = frames;
        } else {
            return {std::nullopt, "unknown option \"" + arg + "\""};
        }
    }
    return {options, {}};
}

std::string UsageText() {
    return "usage: tessellon [--headless] [--frames N] [--version]\n"
           "  --headless   run without a window or audio device\n"
           "  --frames N   run N frames, then exit\n"
           "  --version    print the version and exit\n";
}

}  // namespace tessellon
