#pragma once

#include <cstddef>

namespace tessellon::detail {

// Where components live: per-size pools of blocks carved in order from large slabs, so that
// components made one after another lie one after another in memory and a pass over them in
// creation order streams through it instead of jumping between heap blocks. A freed block is
// reused by the next component of its size; slabs are kept for the life of the program.
// Thread-safe. Sizes above MaxPooledComponent go to the global heap, as does everything in
// sanitizer builds, where the heap's own checks matter more.
inline constexpr std::size_t MaxPooledComponent = 512;

void* AllocateComponent(std::size_t size);
void FreeComponent(void* block, std::size_t size) noexcept;

}  // namespace tessellon::detail
