// Any text into the engine's JSON reader, as the records the game reads: a text that reads
// must write back, and what is written must read again and write the very same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/brick.h"
#include "platform/engine/json.h"

namespace {

using namespace tessellon;

// A room download as the client reads it, with every kind of field the reader knows.
struct Room {
    std::vector<Brick> bricks;
    std::string ownerShortIdPrefix;
    template <class V>
    void Fields(V& v) {
        v("bricks", bricks);
        v("ownerShortIdPrefix", ownerShortIdPrefix);
    }
};

struct Mixed {
    std::int64_t big = 0;
    std::uint64_t huge = 0;
    std::uint8_t small = 0;
    double precise = 0;
    float rough = 0;
    std::optional<std::string> name;
    std::vector<bool> flags;
    std::vector<std::vector<int>> grid;
    glm::vec2 uv{0.0f};
    template <class V>
    void Fields(V& v) {
        v("big", big);
        v("huge", huge);
        v("small", small);
        v("precise", precise);
        v("rough", rough);
        v("name", name);
        v("flags", flags);
        v("grid", grid);
        v("uv", uv);
    }
};

template <class T>
void CheckFixpoint(std::string_view text) {
    const auto first = FromJson<T>(text);
    if (!first.Ok()) {
        return;
    }
    const std::string written = ToJson(first.Value());
    const auto second = FromJson<T>(written);
    if (!second.Ok()) {
        __builtin_trap();  // the writer wrote what its own reader refuses
    }
    if (ToJson(second.Value()) != written) {
        __builtin_trap();  // a value changed on its way through the text
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckFixpoint<Room>(text);
    CheckFixpoint<Brick>(text);
    CheckFixpoint<Mixed>(text);
    CheckFixpoint<std::vector<double>>(text);
    CheckFixpoint<std::vector<float>>(text);
    CheckFixpoint<std::string>(text);
    return 0;
}
