#pragma once

#include <glm/vec3.hpp>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/ui/pointer_handler.h"

namespace tessellon {

class Button;
class Image;
class Text;

// The hover and selection look of a menu button: hovering blends its text and image towards
// their hover colours and grows it (hoverGrowFactor) at animationSpeed per second; a selected
// button (a chosen tab, the lit half of a switch) keeps its selected colours and does not
// animate. A pointer over the button (PointerHandler) is what hovers it.
class UIButtonEvents final : public Component, public PointerHandler {
public:
    Color textBaseColor{1, 1, 1, 1};
    Color textHoveredColor{1, 1, 1, 1};
    Color textSelectedColor{1, 1, 1, 1};
    Color imageBaseColor{1, 1, 1, 1};
    Color imageHoveredColor{1, 1, 1, 1};
    Color imageSelectedColor{1, 1, 1, 1};
    Handle<Text> text;
    Handle<Image> image;
    float hoverGrowFactor = 1.1f;
    float animationSpeed = 8.0f;

    void SetSelected(bool selected);
    bool selected() const { return _selected; }
    // The pointer-enter and pointer-exit notifications.
    void PointerEnter() { _hovered = true; }
    void PointerExit() { _hovered = false; }
    bool hovered() const { return _hovered; }
    void OnPointerEnter() override { PointerEnter(); }
    void OnPointerExit() override { PointerExit(); }
    float animationIndex() const { return _animationIndex; }

    void Start() override;
    void Update() override;
    void OnDisable() override;

private:
    void Initialise();
    void ApplyAnimation();

    bool _initialised = false;

    glm::vec3 _initialButtonScale{1.0f};
    float _animationIndex = 0;
    bool _hovered = false;
    bool _selected = false;
    Color _defaultColor, _selectedColor, _hoveredColor;
    Handle<Button> _button;
};

}  // namespace tessellon
