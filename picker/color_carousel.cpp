/*
 * Keeps a current index into the colour list and a parallel list of colour ints, so that index i
 * means the same colour in both. The arrow methods move the index, repaint the image and then fire
 * the event; selecting by colour int only moves and repaints.
 */
#include "picker/color_carousel.h"

#include "catalogue/color_int.h"
#include "platform/ui/widgets.h"

namespace tessellon {

void ColorCarousel::InitializeColorInts() {
    // The ints are built once; colours changed after that are not picked up while the flag stays
    // set.
    if (colorIntsInitialized) return;
    colorInts.clear();
    for (const Color& c : colors) colorInts.push_back(ColorInt::ColorToInt(c));
    colorIntsInitialized = true;
}

int ColorCarousel::currentColorInt() const {
    if (_currentColorIndex < 0 || _currentColorIndex >= static_cast<int>(colorInts.size()))
        return 0;
    return colorInts[static_cast<std::size_t>(_currentColorIndex)];
}

void ColorCarousel::NextColor() {
    if (colors.empty()) return;
    _currentColorIndex = (_currentColorIndex + 1) % static_cast<int>(colors.size());
    Show();
    ColorUpdated.Fire(currentColorInt());
}

void ColorCarousel::PreviousColor() {
    if (colors.empty()) return;
    const int count = static_cast<int>(colors.size());
    // Adding count before the modulo keeps the index from going negative: with 5 colours, index 0
    // gives (0 + 5 - 1) % 5 = 4.
    _currentColorIndex = (_currentColorIndex + count - 1) % count;
    Show();
    ColorUpdated.Fire(currentColorInt());
}

void ColorCarousel::SelectColor(int colorInt) {
    // Makes the lookup work even when a caller gets here before Awake.
    InitializeColorInts();
    for (std::size_t i = 0; i < colorInts.size(); ++i) {
        if (colorInts[i] == colorInt) {
            _currentColorIndex = static_cast<int>(i);
            break;
        }
    }
    Show();
}

void ColorCarousel::Show() {
    if (!colorImage || colors.empty()) return;
    colorImage->color = colors[static_cast<std::size_t>(_currentColorIndex) % colors.size()];
}

}  // namespace tessellon
