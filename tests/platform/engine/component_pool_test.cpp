#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/platform/engine/scene_fixture.h"

namespace tessellon::testing {
namespace {

// A component that fills its own payload with a mark and can tell whether anything else wrote
// over it.
template <size_t Bytes, size_t Alignment = alignof(std::max_align_t)>
struct alignas(Alignment) Filled : Component {
    unsigned char payload[Bytes];
    explicit Filled(unsigned char mark) { std::memset(payload, mark, Bytes); }
    bool Intact(unsigned char mark) const {
        return std::all_of(payload, payload + Bytes, [mark](unsigned char b) { return b == mark; });
    }
};

struct Made {
    Component* component;
    unsigned char mark;
    bool (*intact)(const Component&, unsigned char);
    uintptr_t begin;
    uintptr_t end;
    size_t alignment;
};

template <size_t Bytes, size_t Alignment = alignof(std::max_align_t)>
Made Make(GameObject& go, unsigned char mark) {
    using T = Filled<Bytes, Alignment>;
    T* c = go.AddComponent<T>(mark);
    const auto begin = reinterpret_cast<uintptr_t>(c);
    return {c,
            mark,
            [](const Component& self, unsigned char m) {
                return static_cast<const T&>(self).Intact(m);
            },
            begin,
            begin + sizeof(T),
            Alignment};
}

TEST_F(SceneTest, ComponentsOfEverySizeGetTheirOwnAlignedStorageThroughWavesOfReuse) {
    // Sizes on both sides of the pooled limit, an over-aligned one, made and destroyed in waves
    // so that freed storage is handed out again.
    std::vector<Made> live;
    GameObject* go = scene.CreateGameObject("sizes");
    unsigned char mark = 1;
    for (int wave = 0; wave < 4; ++wave) {
        for (int i = 0; i < 40; ++i) {
            live.push_back(Make<1>(*go, mark++));
            live.push_back(Make<24>(*go, mark++));
            live.push_back(Make<100>(*go, mark++));
            live.push_back(Make<430>(*go, mark++));
            live.push_back(Make<700>(*go, mark++));
            live.push_back(Make<40, 64>(*go, mark++));
        }
        // Every other one goes at the end of the frame.
        for (size_t i = 0; i < live.size(); i += 2) scene.Destroy(live[i].component);
        Step();
        std::vector<Made> kept;
        for (size_t i = 1; i < live.size(); i += 2) kept.push_back(live[i]);
        live = kept;
        std::vector<Made> byAddress = live;
        std::sort(byAddress.begin(), byAddress.end(),
                  [](const Made& a, const Made& b) { return a.begin < b.begin; });
        for (size_t i = 0; i < byAddress.size(); ++i) {
            const Made& m = byAddress[i];
            ASSERT_EQ(m.begin % m.alignment, 0u) << "wave " << wave;
            ASSERT_TRUE(m.intact(*m.component, m.mark)) << "wave " << wave;
            if (i > 0) ASSERT_LE(byAddress[i - 1].end, m.begin) << "overlap in wave " << wave;
        }
    }
}

}  // namespace
}  // namespace tessellon::testing
