#pragma once
// The splash scene: keeps the screen awake and opens the main menu 3.5 seconds after it starts.
#include <memory>

#include "platform/engine/object.h"

namespace sf {

class SceneLoad;

class SplashController : public Component {
  SF_COMPONENT(SplashController)
 public:
  static void describe(TypeBuilder<Self>& t);

  static constexpr double kWait = 3.5;  // seconds before the menu loads
  static constexpr const char* kMenuScene = "MainMenu";

  void onFirstActivated() override;
  // Starts loading the main menu in the background; it replaces the splash when loaded.
  void LoadSplash();

  // The menu's load once it has started (null before).
  const std::shared_ptr<SceneLoad>& menuLoad() const { return load_; }

 private:
  std::shared_ptr<SceneLoad> load_;
};

}  // namespace sf
