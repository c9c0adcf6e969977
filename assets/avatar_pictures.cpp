/*
 * Draws small RGBA pictures by testing sample points against shapes. A Shape is a closure that
 * answers whether a point lies inside it; Painter owns one picture and lays shapes over it in call
 * order, so later fills cover earlier ones. The Draw functions choose shapes by number and move
 * the picture out with Take. The public methods forward to them, and AddTo stores each result
 * under its path. Coordinates are pixels with y down, so a larger y is lower.
 */
#include "assets/avatar_pictures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "platform/engine/resources.h"

namespace tessellon {
namespace {

constexpr float Pi = 3.14159265358979f;

struct Rgba {
    std::uint8_t r, g, b, a;
};
constexpr Rgba Ink{34, 30, 36, 255};
constexpr Rgba White{250, 250, 250, 255};
constexpr Rgba Tongue{226, 82, 96, 255};
constexpr Rgba Icon{244, 244, 244, 255};

// A shape as a test of whether a point (in pixels, y down) is inside it.
using Shape = std::function<bool(float x, float y)>;

Shape Circle(float cx, float cy, float r) {
    return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}
Shape Ellipse(float cx, float cy, float rx, float ry) {
    return [=](float x, float y) {
        const float u = (x - cx) / rx, v = (y - cy) / ry;
        return u * u + v * v <= 1.0f;
    };
}
// A line of `width` with round ends.
Shape Stroke(float ax, float ay, float bx, float by, float width) {
    // t is the point's projection onto the segment, held to 0..1 so that points past an end
    // measure to that end, which makes it round. The ends must differ, because the squared length
    // is the divisor. Squares are compared, so width * width * 0.25 is half the width, squared.
    return [=](float x, float y) {
        const float dx = bx - ax, dy = by - ay;
        const float t =
            std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
        const float px = ax + t * dx - x, py = ay + t * dy - y;
        return px * px + py * py <= width * width * 0.25f;
    };
}
// Part of a circle's outline from angle a0 to a1 (radians, y down: positive angles go below the
// centre), `width` thick, with round ends.
Shape Arc(float cx, float cy, float r, float a0, float a1, float width) {
    const Shape start = Circle(cx + r * std::cos(a0), cy + r * std::sin(a0), width * 0.5f);
    const Shape end = Circle(cx + r * std::cos(a1), cy + r * std::sin(a1), width * 0.5f);
    return [=](float x, float y) {
        // atan2 gives -Pi..Pi and the loop only raises the angle, so a0 must be at least -Pi. With
        // a0 = Pi + 0.35 (3.49), a point straight above the centre starts at -1.57 and becomes
        // 4.71, inside an arc that ends at 5.93.
        float angle = std::atan2(y - cy, x - cx);
        while (angle < a0) angle += 2 * Pi;
        const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        if (angle <= a1 && std::abs(d - r) <= width * 0.5f) return true;
        return start(x, y) || end(x, y);
    };
}
Shape Ring(float cx, float cy, float r, float width) {
    return [=](float x, float y) {
        const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        return std::abs(d - r) <= width * 0.5f;
    };
}
// The half of a disc below its centre (a grin) or above it.
Shape HalfDisc(float cx, float cy, float r, bool lower) {
    const Shape disc = Circle(cx, cy, r);
    return [=](float x, float y) { return (lower ? y >= cy : y <= cy) && disc(x, y); };
}
Shape RoundedBox(float x0, float y0, float x1, float y1, float radius) {
    return [=](float x, float y) {
        // qx and qy measure how far the point lies beyond the inner box that is `radius` smaller
        // on each side; both are above zero only in a corner, which is where the circle test cuts.
        // With x0 = 8, y0 = 24 and radius 2, the point (8.2, 24.2) gives 1.8 and 1.8, and 6.48 > 4
        // puts it outside.
        const float qx = std::max({x0 + radius - x, x - (x1 - radius), 0.0f});
        const float qy = std::max({y0 + radius - y, y - (y1 - radius), 0.0f});
        return x >= x0 && x <= x1 && y >= y0 && y <= y1 && qx * qx + qy * qy <= radius * radius;
    };
}
// A convex polygon, corners in either order.
Shape Convex(std::vector<std::pair<float, float>> corners) {
    return [corners](float x, float y) {
        int sign = 0;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const auto [ax, ay] = corners[i];
            const auto [bx, by] = corners[(i + 1) % corners.size()];
            // The sign tells which side of the edge the point is on. Inside, the sides agree for
            // every edge, whichever way the corners wind; a zero means on the edge's line and
            // decides nothing.
            const float cross = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
            const int s = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
            if (s == 0) continue;
            if (sign == 0) sign = s;
            if (s != sign) return false;
        }
        return true;
    };
}

// Paints shapes over one another with 4 x 4 samples a pixel for smooth edges.
class Painter {
public:
    Painter(std::string name, int width, int height) {
        _picture.name = std::move(name);
        _picture.width = width;
        _picture.height = height;
        _picture.rgba.assign(_picture.PixelCount() * 4, 0);
    }
    // Tests points at offsets 0.125, 0.375, 0.625 and 0.875 both ways in each pixel and uses the
    // share inside as the opacity: 8 of 16 gives 0.5. It returns the painter so that calls chain
    // in painting order.
    Painter& Fill(const Shape& shape, Rgba colour) {
        for (int py = 0; py < _picture.height; ++py) {
            for (int px = 0; px < _picture.width; ++px) {
                int inside = 0;
                for (int sy = 0; sy < 4; ++sy) {
                    for (int sx = 0; sx < 4; ++sx) {
                        if (shape(float(px) + (float(sx) + 0.5f) / 4.0f,
                                  float(py) + (float(sy) + 0.5f) / 4.0f))
                            ++inside;
                    }
                }
                if (inside > 0) Blend(px, py, colour, float(inside) / 16.0f);
            }
        }
        return *this;
    }
    // Moves the picture out, so it is the painter's last call.
    Picture Take() { return std::move(_picture); }

private:
    void Blend(int x, int y, Rgba c, float coverage) {
        std::uint8_t* p =
            &_picture.rgba[(std::size_t(y) * std::size_t(_picture.width) + std::size_t(x)) * 4];
        // Source-over blending on colours that are not multiplied by alpha, hence the division by
        // outA. Ink at half coverage on a clear pixel keeps red 34 and gets alpha 128; White at
        // half coverage over solid Ink gives red 142.
        const float a = coverage * float(c.a) / 255.0f;
        const float da = float(p[3]) / 255.0f;
        const float outA = a + da * (1.0f - a);
        const auto channel = [&](std::uint8_t src, std::uint8_t dst) {
            if (outA <= 0.0f) return std::uint8_t(0);
            const float v = (float(src) * a + float(dst) * da * (1.0f - a)) / outA;
            return std::uint8_t(std::lround(std::clamp(v, 0.0f, 255.0f)));
        };
        p[0] = channel(c.r, p[0]);
        p[1] = channel(c.g, p[1]);
        p[2] = channel(c.b, p[2]);
        p[3] = std::uint8_t(std::lround(outA * 255.0f));
    }
    Picture _picture;
};

constexpr float LeftEye = 40, RightEye = 88, EyeY = 32;

Picture DrawEyes(int number) {
    Painter p("Eyes" + std::to_string(number), 128, 64);
    const float eyes[2] = {LeftEye, RightEye};
    switch (number) {
        case 1:  // dots
            for (float x : eyes) p.Fill(Circle(x, EyeY, 8), Ink);
            break;
        case 2:  // big eyes with pupils and a glint
            for (float x : eyes) {
                // The white disc leaves a 2.5 pixel rim of the ink one; pupil and glint must
                // follow it to stay visible.
                p.Fill(Circle(x, EyeY, 15), Ink).Fill(Circle(x, EyeY, 12.5f), White);
                p.Fill(Circle(x + 2, EyeY + 1, 7), Ink).Fill(Circle(x - 1, EyeY - 3, 2.5f), White);
            }
            break;
        case 3:  // tall ovals
            for (float x : eyes) p.Fill(Ellipse(x, EyeY, 6, 11), Ink);
            break;
        case 4:  // happy arcs
            // With y down, angles between Pi and 2 * Pi lie above the centre, so the arc bulges
            // upward, its top 5 pixels above EyeY.
            for (float x : eyes) p.Fill(Arc(x, EyeY + 6, 11, Pi + 0.35f, 2 * Pi - 0.35f, 5), Ink);
            break;
        case 5:  // a wink
            p.Fill(Circle(LeftEye, EyeY, 8), Ink);
            p.Fill(Arc(RightEye, EyeY + 6, 11, Pi + 0.35f, 2 * Pi - 0.35f, 5), Ink);
            break;
        case 6:  // sleepy: half-closed lids
            for (float x : eyes) {
                p.Fill(HalfDisc(x, EyeY, 10, true), Ink);
                p.Fill(Stroke(x - 13, EyeY, x + 13, EyeY, 4), Ink);
            }
            break;
        case 7:  // surprised rings
            for (float x : eyes)
                p.Fill(Ring(x, EyeY, 11, 3.5f), Ink).Fill(Circle(x, EyeY, 3.5f), Ink);
            break;
        case 8:  // cross brows
            for (float x : eyes) p.Fill(Circle(x, EyeY + 5, 7), Ink);
            p.Fill(Stroke(LeftEye - 14, EyeY - 14, LeftEye + 10, EyeY - 6, 5), Ink);
            p.Fill(Stroke(RightEye + 14, EyeY - 14, RightEye - 10, EyeY - 6, 5), Ink);
            break;
        default:
            // An unknown number yields a 0 x 0 picture without a name; the blank 128 x 64 one in p
            // is dropped.
            return Painter("", 0, 0).Take();
    }
    return p.Take();
}

Picture DrawMouth(int number) {
    Painter p("Mouth" + std::to_string(number), 128, 64);
    constexpr float X = 64, Y = 32;
    switch (number) {
        case 1:  // smile
            p.Fill(Arc(X, Y - 12, 22, 0.45f, Pi - 0.45f, 5), Ink);
            break;
        case 2:  // grin
            p.Fill(HalfDisc(X, Y - 8, 24, true), Ink);
            break;
        case 3:  // "oh"
            p.Fill(Ellipse(X, Y + 2, 10, 13), Ink);
            break;
        case 4:  // straight
            p.Fill(Stroke(X - 20, Y + 2, X + 20, Y + 2, 5), Ink);
            break;
        case 5:  // small smile
            p.Fill(Arc(X, Y - 4, 12, 0.5f, Pi - 0.5f, 4), Ink);
            break;
        case 6:  // tongue out
            p.Fill(HalfDisc(X, Y - 8, 22, true), Ink).Fill(Ellipse(X + 6, Y + 8, 9, 7), Tongue);
            break;
        case 7:  // frown
            p.Fill(Arc(X, Y + 18, 20, Pi + 0.5f, 2 * Pi - 0.5f, 5), Ink);
            break;
        case 8:  // teeth
            p.Fill(RoundedBox(X - 30, Y - 11, X + 30, Y + 11, 8), Ink);
            p.Fill(RoundedBox(X - 25, Y - 7, X + 25, Y + 7, 4), White);
            p.Fill(Stroke(X - 25, Y, X + 25, Y, 2), Ink).Fill(Stroke(X, Y - 7, X, Y + 7, 2), Ink);
            break;
        default:
            return Painter("", 0, 0).Take();
    }
    return p.Take();
}

Picture DrawVolume(int index) {
    if (index < 0 || index >= AvatarPictures::VolumeCount) return Painter("", 0, 0).Take();
    Painter p("Volume" + std::to_string(index), 64, 64);
    p.Fill(RoundedBox(8, 24, 22, 40, 2), Icon);
    // The cone starts at x = 20, two pixels inside the box, so no seam shows.
    p.Fill(Convex({{20, 24}, {34, 12}, {34, 52}, {20, 40}}), Icon);
    for (int wave = 0; wave <= index; ++wave) {
        // Radii are 10, 18 and 26; the widest ends at 34 + 26 + 2 = 62, still inside the 64 pixel
        // width.
        p.Fill(Arc(34, 32, 10.0f + 8.0f * float(wave), -0.8f, 0.8f, 4), Icon);
    }
    return p.Take();
}

}  // namespace

std::string AvatarPictures::EyesPath(int number) {
    return "AvatarFaces/Eyes" + std::to_string(number);
}
std::string AvatarPictures::MouthPath(int number) {
    return "AvatarFaces/Mouth" + std::to_string(number);
}
std::string AvatarPictures::VolumePath(int index) {
    return "AvatarUI/Volume" + std::to_string(index);
}

Picture AvatarPictures::Eyes(int number) {
    return DrawEyes(number);
}
Picture AvatarPictures::Mouth(int number) {
    return DrawMouth(number);
}
Picture AvatarPictures::Volume(int index) {
    return DrawVolume(index);
}

void AvatarPictures::AddTo(Resources& resources) {
    // The counts must match the cases in the switches: a higher number would register an empty
    // picture.
    for (int n = 1; n <= EyesCount; ++n)
        resources.Add<Picture>(EyesPath(n), std::make_shared<const Picture>(Eyes(n)));
    for (int n = 1; n <= MouthCount; ++n)
        resources.Add<Picture>(MouthPath(n), std::make_shared<const Picture>(Mouth(n)));
    for (int i = 0; i < VolumeCount; ++i)
        resources.Add<Picture>(VolumePath(i), std::make_shared<const Picture>(Volume(i)));
}

}  // namespace tessellon
