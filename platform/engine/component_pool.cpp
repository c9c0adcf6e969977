/*
 * Hands out component memory by size class, each with a list of freed blocks and a partly used
 * slab. Allocation takes the last freed block first, then the next unused piece, and only then a
 * new slab. One mutex guards all the classes. Address-sanitizer builds go straight to the global
 * heap instead.
 */
#include "platform/engine/component_pool.h"

#include <mutex>
#include <new>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSELLON_HEAP_COMPONENTS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TESSELLON_HEAP_COMPONENTS 1
#endif

namespace tessellon::detail {

#ifdef TESSELLON_HEAP_COMPONENTS

// The heap's own checks find a component used after it was destroyed; a pool would hide that.
void* AllocateComponent(std::size_t size) {
    return ::operator new(size);
}

void FreeComponent(void* block, std::size_t /*size*/) noexcept {
    ::operator delete(block);
}

#else

namespace {

constexpr std::size_t Granule = alignof(std::max_align_t);
constexpr std::size_t ClassCount = MaxPooledComponent / Granule;
constexpr std::size_t SlabBytes = 256 * 1024;

// Written into the freed block itself, so the list needs no memory of its own.
struct FreeBlock {
    FreeBlock* next;
};

struct SizeClass {
    FreeBlock* free = nullptr;
    char* next = nullptr;  // the unused rest of this class's newest slab
    char* end = nullptr;
};

struct Pools {
    std::mutex mutex;
    SizeClass classes[ClassCount];
    std::vector<void*> slabs;
};

// Made once and never destroyed: components may outlive every static object.
Pools& ThePools() {
    static Pools* pools = new Pools;
    return *pools;
}

// Rounds up to whole granules, counted from zero: with a Granule of 16, size 40 gives class 2,
// whose blocks are 48 bytes. Size 0 would wrap round, so callers send it to the heap first.
std::size_t ClassOf(std::size_t size) {
    return (size + Granule - 1) / Granule - 1;
}

}  // namespace

void* AllocateComponent(std::size_t size) {
    if (size == 0 || size > MaxPooledComponent) return ::operator new(size);
    const std::size_t index = ClassOf(size);
    const std::size_t blockSize = (index + 1) * Granule;
    Pools& pools = ThePools();
    std::lock_guard lock(pools.mutex);
    SizeClass& sizeClass = pools.classes[index];
    if (FreeBlock* block = sizeClass.free) {
        sizeClass.free = block->next;
        return block;
    }
    if (static_cast<std::size_t>(sizeClass.end - sizeClass.next) < blockSize) {
        char* slab = static_cast<char*>(::operator new(SlabBytes));
        pools.slabs.push_back(slab);
        sizeClass.next = slab;
        // Cut to a whole number of blocks, so the rest is either empty or fits one: 48-byte blocks
        // leave 16 bytes unused.
        sizeClass.end = slab + SlabBytes - SlabBytes % blockSize;
    }
    void* block = sizeClass.next;
    sizeClass.next += blockSize;
    return block;
}

// The size must match the allocation, since it alone picks heap or pool and the class.
void FreeComponent(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (size == 0 || size > MaxPooledComponent) {
        ::operator delete(block);
        return;
    }
    Pools& pools = ThePools();
    std::lock_guard lock(pools.mutex);
    SizeClass& sizeClass = pools.classes[ClassOf(size)];
    sizeClass.free = new (block) FreeBlock{sizeClass.free};
}

#endif

}  // namespace tessellon::detail
