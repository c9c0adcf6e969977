#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace tessellon::physics {

// An array that grows a chunk at a time and never moves what it holds. A vector that doubles
// copies everything it holds in one go: a city's million collider records are 32 MB, tens of
// milliseconds in the one frame that adds the record past the capacity. Here growing costs one
// chunk. Indexing costs one load more than a vector's.
template <class T, std::size_t ChunkBits = 12>
class ChunkedArray {
public:
    static constexpr std::size_t ChunkSize = std::size_t{1} << ChunkBits;

    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }

    T& operator[](std::size_t i) { return _chunks[i >> ChunkBits][i & (ChunkSize - 1)]; }
    const T& operator[](std::size_t i) const {
        return _chunks[i >> ChunkBits][i & (ChunkSize - 1)];
    }

    // Appends a default-made element and returns it.
    T& emplace_back() {
        if (_size == _chunks.size() * ChunkSize)
            _chunks.push_back(std::make_unique<T[]>(ChunkSize));
        T& element = (*this)[_size++];
        element = T{};
        return element;
    }

    void clear() {
        _chunks.clear();
        _size = 0;
    }

    template <class Array, class Element>
    class Iterator {
    public:
        Iterator(Array* array, std::size_t i) : _array(array), _i(i) {}
        Element& operator*() const { return (*_array)[_i]; }
        Iterator& operator++() {
            ++_i;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return _i != other._i; }

    private:
        Array* _array;
        std::size_t _i;
    };
    Iterator<ChunkedArray, T> begin() { return {this, 0}; }
    Iterator<ChunkedArray, T> end() { return {this, _size}; }
    Iterator<const ChunkedArray, const T> begin() const { return {this, 0}; }
    Iterator<const ChunkedArray, const T> end() const { return {this, _size}; }

private:
    std::vector<std::unique_ptr<T[]>> _chunks;
    std::size_t _size = 0;
};

}  // namespace tessellon::physics
