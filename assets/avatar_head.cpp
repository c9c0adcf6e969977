#include "assets/avatar_head.h"

#include "assets/brick_dimensions.h"

namespace tessellon {

AvatarHeadLayout AvatarHeadLayout::Standard() {
    using brick::BrickLayer;
    using brick::PlateLayer;
    using brick::StudPitch;
    using G = Group;
    AvatarHeadLayout head;
    const float low = -BrickLayer, mid = 0.0f, high = BrickLayer;
    const float top = 1.5f * BrickLayer + 0.5f * PlateLayer;
    // A 4x2 brick covers 4 studs along x and 2 along z; two side by side fill 4 x 4, and turned
    // a quarter they cross the layer below.
    head.bricks = {
        {"4x2", {0, low, -StudPitch}, 0, G::Secondary},
        {"4x2", {0, low, StudPitch}, 0, G::Secondary},
        {"4x2", {-StudPitch, mid, 0}, 90, G::Primary},
        {"4x2", {StudPitch, mid, 0}, 90, G::Primary},
        {"4x2", {0, high, -StudPitch}, 0, G::Primary},
        {"4x2", {0, high, StudPitch}, 0, G::Primary},
        {"2x4Plate", {-StudPitch, top, 0}, 90, G::Secondary},
        {"2x4Plate", {StudPitch, top, 0}, 90, G::Secondary},
    };
    head.halfWidth = 2 * StudPitch;
    head.bottom = -1.5f * BrickLayer;
    head.top = 1.5f * BrickLayer + PlateLayer;
    const float front = head.halfWidth + 0.0015f;
    head.eyesPosition = {0, 0.045f, front};
    head.eyesSize = {0.17f, 0.085f};
    head.mouthPosition = {0, -0.045f, front};
    head.mouthSize = {0.13f, 0.065f};
    // The top's studs stand about 1.7 mm (in the real brick) times the model scale above it.
    head.hatPosition = {0, head.top + 0.012f, 0};
    return head;
}

}  // namespace tessellon
