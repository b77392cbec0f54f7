#pragma once
#include <functional>
#include <string>

#include "app/options.h"

namespace sf {

class Engine;
class SceneObject;
struct MeshInfo;

// What the window needs to know of the game's mesh components (for builds with a window).
bool gameMeshOf(const SceneObject& o, MeshInfo& out);

// Everything a run of the game sets up before its first scene: the game's types, the scene
// files, the platform services. Shared by the executable and the end-to-end tests.
struct GameSetup {
  std::string assetsDir;
  std::string dataDir;
  std::string ads = {};  // overrides of the simulated ads SDK's settings (--ads)
};
// Returns "" or what stopped the set-up.
std::string setUpGame(Engine& engine, const GameSetup& setup);

// The shipped designer data folder.
std::string defaultAssetsDir();
// The scene a run starts in when none is asked for.
std::string firstScene(const Engine& engine);

// Runs the game as the options say; returns the process exit code.
int runGame(const RunOptions& options);

}  // namespace sf
