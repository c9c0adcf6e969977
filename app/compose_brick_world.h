#pragma once

namespace tessellon {

class BrickDestroyer;
class BrickMeshCache;
class BrickMeshRecalculator;
class BrickPrefabCache;
class BrickSounds;
class BrickStore;
class BrickWorldSettings;
class GameObject;
class ReflectivityManager;
class Resources;
class Scene;

// The world of placed bricks as the game and its tests build it.
struct BrickWorldParts {
    BrickWorldSettings* settings = nullptr;  // its providers are bound by the caller
    GameObject* modularBrickObjects = nullptr;
    BrickMeshCache* meshCache = nullptr;
    BrickPrefabCache* prefabCache = nullptr;
    BrickStore* store = nullptr;
    BrickDestroyer* destroyer = nullptr;
    BrickMeshRecalculator* recalculator = nullptr;
    BrickSounds* sounds = nullptr;
    ReflectivityManager* reflectivity = nullptr;
};

// The resources placed bricks are made from: the brick meshes, the click clips and the held and
// placed templates of every catalogue type. Run once per resources, before composing.
void AddBrickWorldResources(Resources& resources);

// The scene-wide services of the brick world: the settings the bricks read, the modular
// models, the template and mesh caches, the store, the removal service, the recalculation of
// neighbours, the click sounds (every clip of the resources) and the reflectivity.
BrickWorldParts ComposeBrickWorld(Scene& scene);

}  // namespace tessellon
