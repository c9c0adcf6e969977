#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tessellon::physics {

// A contiguous array of plain records that grows without copying what it holds once it is
// big: past LargeBytes its storage is mapped pages, which the kernel moves to a larger range
// (mremap) instead of the array copying them. A tree of a city's colliders holds tens of
// megabytes; a vector doubling it copies them all in one frame. Small arrays live on the heap
// as usual. Elements are trivially copyable; indexing is a vector's.
template <class T>
class RelocatingArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    static constexpr std::size_t LargeBytes = std::size_t{1} << 20;

    RelocatingArray() = default;
    RelocatingArray(const RelocatingArray&) = delete;
    RelocatingArray& operator=(const RelocatingArray&) = delete;
    RelocatingArray(RelocatingArray&& other) noexcept { Swap(other); }
    RelocatingArray& operator=(RelocatingArray&& other) noexcept {
        if (this != &other) {
            Release();
            Swap(other);
        }
        return *this;
    }
    ~RelocatingArray() { Release(); }

    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    T* data() { return _data; }
    const T* data() const { return _data; }
    T* begin() { return _data; }
    T* end() { return _data + _size; }
    const T* begin() const { return _data; }
    const T* end() const { return _data + _size; }
    T& operator[](std::size_t i) { return _data[i]; }
    const T& operator[](std::size_t i) const { return _data[i]; }

    void reserve(std::size_t capacity) {
        if (capacity > _capacity) Grow(capacity);
    }
    void push_back(const T& value) {
        if (_size == _capacity) Grow(_size + 1);
        _data[_size++] = value;
    }
    T& emplace_back() {
        if (_size == _capacity) Grow(_size + 1);
        T* element = new (&_data[_size++]) T{};
        return *element;
    }
    // New elements are value-initialised, as a vector's.
    void resize(std::size_t size) {
        if (size > _capacity) Grow(size);
        for (std::size_t i = _size; i < size; ++i) new (&_data[i]) T{};
        _size = size;
    }
    // Keeps the storage, as a vector's clear does.
    void clear() { _size = 0; }

private:
    static constexpr std::size_t Alignment = alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__
                                                 ? alignof(T)
                                                 : __STDCPP_DEFAULT_NEW_ALIGNMENT__;

    void Grow(std::size_t needed) {
        std::size_t capacity = _capacity ? _capacity * 2 : 16;
        while (capacity < needed) capacity *= 2;
        const std::size_t bytes = capacity * sizeof(T);
#if defined(__linux__)
        if (bytes >= LargeBytes) {
            void* mapped = nullptr;
            if (_mapped) {
                mapped = mremap(_data, _capacity * sizeof(T), bytes, MREMAP_MAYMOVE);
            } else {
                mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                              -1, 0);
                if (mapped != MAP_FAILED && _size > 0)
                    std::memcpy(mapped, _data, _size * sizeof(T));
                if (mapped != MAP_FAILED) FreeHeap();
            }
            if (mapped == MAP_FAILED) throw std::bad_alloc();
            _data = static_cast<T*>(mapped);
            _capacity = capacity;
            _mapped = true;
            return;
        }
#endif
        T* grown = static_cast<T*>(::operator new(bytes, std::align_val_t(Alignment)));
        if (_size > 0) std::memcpy(static_cast<void*>(grown), _data, _size * sizeof(T));
        FreeHeap();
        _data = grown;
        _capacity = capacity;
    }

    void FreeHeap() {
        if (_data && !_mapped) ::operator delete(_data, std::align_val_t(Alignment));
    }

    void Release() {
#if defined(__linux__)
        if (_mapped && _data) munmap(_data, _capacity * sizeof(T));
#endif
        FreeHeap();
        _data = nullptr;
        _size = _capacity = 0;
        _mapped = false;
    }

    void Swap(RelocatingArray& other) {
        std::swap(_data, other._data);
        std::swap(_size, other._size);
        std::swap(_capacity, other._capacity);
        std::swap(_mapped, other._mapped);
    }

    T* _data = nullptr;
    std::size_t _size = 0;
    std::size_t _capacity = 0;
    bool _mapped = false;
};

}  // namespace tessellon::physics
