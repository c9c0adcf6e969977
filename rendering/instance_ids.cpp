#include "rendering/instance_ids.h"

#include <memory>
#include <unordered_map>

#include "platform/engine/object.h"

namespace tessellon {
namespace {

struct Entry {
    std::weak_ptr<ObjectAnchor> anchor;
    std::int32_t id;
};

}  // namespace

std::int32_t InstanceIds::Of(const Object& object) {
    static std::unordered_map<const Object*, Entry> ids;
    static std::int32_t next = 1;
    Entry& entry = ids[&object];
    // An entry left by an object that lived at this address before is replaced.
    if (entry.id == 0 || entry.anchor.lock() != object.Anchor()) {
        entry.anchor = object.Anchor();
        entry.id = next++;
    }
    return entry.id;
}

}  // namespace tessellon
