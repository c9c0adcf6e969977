#pragma once

#include <cstdint>

namespace tessellon {

class Object;

// A signed 32-bit id per live scene object or component, as the batched renderer keys its
// instances: the same object always gets the same id, and an object made later never gets the
// id of one that is gone (even at the same address). Main thread only.
class InstanceIds {
public:
    InstanceIds() = delete;
    static std::int32_t Of(const Object& object);
};

}  // namespace tessellon
