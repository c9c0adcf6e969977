#pragma once

namespace tessellon {

class Scene;

// Builds the one game scene: every object, its components and the wiring of their references
// and events. Run at start-up and again after every scene reload.
void ComposeGameScene(Scene& scene);

// Sets up what the program keeps for its whole life and the scene's systems use: the layer
// table, templates and assets in the resources. Run once before the first composition.
void PrepareGameResources(Scene& scene);

}  // namespace tessellon
