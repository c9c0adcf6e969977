#pragma once

// The bricks the backend benchmarks seed their rooms with, laid out the same everywhere so
// that figures of different benchmarks compare.

#include <cstdio>
#include <string>
#include <utility>

#include "services/backend/storage/storage_types.h"

namespace tessellon::bench {

// Brick i of seeded room number `room`: a uuid of its own, a colour of its own, and a place on
// a grid of 100 by 100 studs, 10,000 bricks to a layer, a quarter turn round.
inline BrickValues SeedBrick(int room, int i, std::string type) {
    BrickValues brick;
    char uuid[37];
    std::snprintf(uuid, sizeof uuid, "5eed%04d-0000-4000-8000-%012d", room, i);
    brick.uuid = uuid;
    brick.type = std::move(type);
    brick.color = -16776961 + i;
    brick.posX = static_cast<float>(i % 100) * 0.0560751f;
    brick.posY = static_cast<float>(i / 10000) * 0.067136f - 0.02f;
    brick.posZ = static_cast<float>((i / 100) % 100) * 0.0560751f;
    brick.rotY = 0.7071068f;
    brick.rotW = 0.7071068f;
    return brick;
}

}  // namespace tessellon::bench
