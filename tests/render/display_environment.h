#pragma once
// One virtual display for a whole test program, and a fixture with the shipped play scene and a
// window on it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/status.h"
#include "app/runner.h"
#include "platform/engine/engine.h"
#include "platform/render/window.h"
#include "tests/render/window_support.h"
#include "tests/support/fixture.h"

namespace sf {

using test::VirtualDisplay;

// The play scene loaded from the shipped designer data over a data folder of the test's own;
// the window is opened by the test.
struct PlayScene : ::testing::Test {
  std::string dir;
  Engine engine;
  Window window{engine};
  SceneObject* player = nullptr;
  // Played without ads (no consent form comes up, so nothing covers the game); a fixture about
  // ads clears it.
  static constexpr const char* kNoAds = "consentUpdateFails=true";
  std::string adsSettings = kNoAds;

  void load(const std::string& name, unsigned long long seed, std::optional<LocalTime> date = std::nullopt) {
    ASSERT_EQ(VirtualDisplay::error, "");
    dir = (std::filesystem::temp_directory_path() / ("sf-" + name + "-" + std::to_string(::getpid()))).string();
    sf::test::removeFolder(dir);
    engine.random().setSeed(seed);
    ASSERT_TRUE(succeeded(setUpGame(engine, {SHOPFLOOR_ASSETS, dir, date, adsSettings})));
    ASSERT_TRUE(succeeded(engine.loadScene("Gameplay")));
    player = engine.scene()->findByKey("player");
    ASSERT_NE(player, nullptr);
  }
  void TearDown() override {
    window.close();
    if (!dir.empty()) sf::test::removeFolder(dir);
  }
};

}  // namespace sf
