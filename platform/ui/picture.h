#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessellon {

// An image as the UI shows it (a face picture, an icon): `width` x `height` pixels of 8-bit
// RGBA, not premultiplied, rows from the top. Immutable once made; kept in the resources by path
// ("AvatarFaces/Eyes1") and named by Image::sprite, which the renderers draw it for.
struct Picture {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    std::size_t PixelCount() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
    // Whether the pixels are all there: a positive size and four bytes a pixel.
    bool Complete() const { return width > 0 && height > 0 && rgba.size() == PixelCount() * 4; }
    // Alpha of pixel (x, y).
    std::uint8_t AlphaAt(int x, int y) const {
        return rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)) *
                        4 +
                    3];
    }
};

}  // namespace tessellon
