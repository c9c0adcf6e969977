#pragma once

namespace tessellon {

class Camera;
class ChunkedRenderer;
class DownloadBricksOnLoad;
class Light;
class MeshRenderer;
class PlacedBrickRendererManagerTwo;
class Scene;
class Slider;
class Transform;
class UserSettings;

// What the rendering part of the scene takes from the rest of the composition.
struct RenderingInputs {
    Transform* head = nullptr;                 // the rig's head: the camera and the chunk distance
    Transform* buildingCentre = nullptr;       // the centre of the chunk grid
    UserSettings* settings = nullptr;          // the render-distance setting
    Slider* renderDistanceSlider = nullptr;    // gets its label
    MeshRenderer* loadingCube = nullptr;       // the fade around the head
    DownloadBricksOnLoad* download = nullptr;  // switches the chunked renderer off while it works
    // Placed bricks drawn by the batched renderer instead of their own renderers.
    bool batchedPlacedBricks = false;
};

// What other parts may need of it.
struct RenderingParts {
    Camera* headCamera = nullptr;
    Light* mainLight = nullptr;
    Light* tutorialLight = nullptr;
    ChunkedRenderer* chunkedRenderer = nullptr;
    PlacedBrickRendererManagerTwo* batchedRenderer = nullptr;
};

// Builds the rendering part of the game scene: the head camera, the main and the tutorial lights
// (the tutorial one off), the chunked renderer and the batched renderer, the render-distance
// wiring and label, the loading cube's look, and the placed-brick templates' rendering
// components (added once per program). Run from the scene's composition.
RenderingParts ComposeRendering(Scene& scene, const RenderingInputs& inputs);

}  // namespace tessellon
