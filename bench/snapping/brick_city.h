#pragma once

#include <vector>

namespace tessellon {

class GameObject;
class Scene;

// The city the snapping benchmarks hold a brick in: walls of 2x4s, 20 long and 20 courses high
// in running bond, ten walls to a row 1 m apart, with the brick world composed around them.
constexpr int CityWallLength = 20;
constexpr int CityCourses = 20;

// Composes the brick world in the scene (after any system the caller added first), places
// `bricks` bricks and runs a frame so that their connectors and geometry exist. Returns the top
// course of wall 0, from its first brick on.
std::vector<GameObject*> BuildBrickCity(Scene& scene, int bricks);

// The height of the top of every full wall.
float CityWallTop();

// Takes a "--bricks=N" flag out of the arguments (before Google Benchmark sees them) into
// `bricks`.
void TakeBricksFlag(int& argc, char** argv, int& bricks);

}  // namespace tessellon
