#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"

namespace tessellon {

class Image;

// Steps through a fixed list of colours with arrow buttons (the avatar editor's colours),
// wrapping at both ends, and shows the current one on its image.
class ColorCarousel final : public Component {
public:
    Handle<Image> colorImage;
    std::vector<Color> colors;            // scene value
    std::vector<std::int32_t> colorInts;  // the same colours as colour ints
    bool colorIntsInitialized = false;
    Event<int> ColorUpdated;

    void NextColor();
    void PreviousColor();
    // Makes the first occurrence of the colour current (a colour not in the list keeps the
    // current one) and shows it; announces nothing.
    void SelectColor(int colorInt);
    int currentIndex() const { return _currentColorIndex; }
    int currentColorInt() const;

    void Awake() override { InitializeColorInts(); }

private:
    void InitializeColorInts();
    void Show();
    int _currentColorIndex = 0;
};

}  // namespace tessellon
