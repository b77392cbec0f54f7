// The shipped play scene on the screen, headless: what covers the screen's edges (the banner,
// the phone's safe area) and what the game lays out around it, at every shape a window may
// have, and the way to the tutorial's target shown all through a first game, held either way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>
#include <memory>
#include <string>

#include "app/runner.h"
#include "autopilot/autopilot.h"
#include "platform/ads/simulated.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/render/scene_view.h"
#include "platform/render/screen_arrow.h"
#include "platform/ui/screen.h"
#include "platform/ui/widgets.h"
#include "progression/tutorial_manager.h"
#include "tests/support/fixture.h"
#include "tests/support/status.h"

using namespace sf;

namespace {

// The phone's screen the ads SDK draws on for a window: the reference canvas fitted into it,
// 360 density-independent units across.
ads::ScreenMetrics phoneOf(Vec2 window) {
  const float fit = std::min(window.x / Screen::kReferenceWidth, window.y / Screen::kReferenceHeight);
  return {Screen::kReferenceWidth * fit, Screen::kReferenceHeight * fit, Screen::kReferenceWidth * fit / 360.f};
}

Rect rectOf(const SceneObject& o) { return o.get<RectTransform>()->screenRect(); }

bool inside(const Rect& in, const Rect& r) {
  constexpr float e = 0.05f;
  return r.min.x >= in.min.x - e && r.min.y >= in.min.y - e && r.max.x <= in.max.x + e && r.max.y <= in.max.y + e;
}

std::string named(const Rect& r) {
  return "[" + std::to_string(r.min.x) + ", " + std::to_string(r.min.y) + " .. " + std::to_string(r.max.x) + ", " +
         std::to_string(r.max.y) + "]";
}

struct OnScreen : ::testing::Test {
  std::string dir = (std::filesystem::temp_directory_path() / ("sf-screen-" + std::to_string(::getpid()))).string();
  std::unique_ptr<Engine> engine;
  ads::SimulatedAds* sdk = nullptr;

  void SetUp() override { sf::test::removeFolder(dir); }
  void TearDown() override {
    engine.reset();
    sf::test::removeFolder(dir);
  }

  // A fresh game over a fresh folder.
  void start(unsigned long long seed) {
    engine.reset();
    sf::test::removeFolder(dir);
    engine = std::make_unique<Engine>();
    Engine& e = *engine;
    e.random().setSeed(seed);
    ASSERT_TRUE(succeeded(setUpGame(e, {SHOPFLOOR_ASSETS, dir, LocalTime::parse("2027-03-01T10:00"), "banner.fill=1"})));
    ASSERT_TRUE(succeeded(e.loadScene("Gameplay")));
    sdk = e.service<ads::SimulatedAds>();
    ASSERT_NE(sdk, nullptr);
  }
  void window(Vec2 size) {
    Engine& e = *engine;
    e.setService<Screen>(std::make_shared<Screen>(Screen::ofWindow(size.x, size.y)));
    sdk->setScreen(phoneOf(size));
    ScreenAnchor::layout(e);
  }
  // Answers the consent form and waits for the banner.
  void adsOn() {
    Engine& e = *engine;
    for (int i = 0; i < 600 && !sdk->form(); ++i) e.frame(1.f / 60);
    ASSERT_NE(sdk->form(), nullptr) << "no consent form came up";
    sdk->answerForm(ads::FormAnswer::consent);
    for (int i = 0; i < 1200 && sdk->banners().empty(); ++i) e.frame(1.f / 60);
    ASSERT_FALSE(sdk->banners().empty()) << "no banner";
  }
  // The active widgets held to the screen's edges, by what the layout does with them.
  struct Held {
    std::vector<const SceneObject*> hud, lines, panels;
  };
  Held held() const {
    Held h;
    engine->forEachOfType<ScreenAnchor>([&](const ScreenAnchor& a) {
      if (!a.isActiveAndEnabled() || a.stretch || !a.object().get<RectTransform>()) return;
      (a.fit ? h.panels : a.reserve ? h.lines : h.hud).push_back(&a.object());
    });
    return h;
  }
};

// At every size a window may have, upright and sideways, with the banner showing: nothing the
// game shows is under the banner or off the screen; the tutorial's line stands clear of the
// HUD; a panel, whichever is open, covers neither the line nor the HUD.
TEST_F(OnScreen, NothingHidesUnderTheBannerAndPanelsCoverNeitherTheLineNorTheHud) {
  start(5);
  Engine& e = *engine;
  window({960, 540});
  adsOn();
  SceneObject* player = e.scene()->findByKey("player");
  SceneObject* station = e.scene()->findByKey("mall.station");
  ASSERT_NE(station, nullptr);
  const char* panels[] = {"", "upgradePanel", "inventoryPanel", "settings", "videoPanel", "goalLine"};
  const Vec2 sizes[] = {{960, 540}, {540, 960}, {64, 64}, {8192, 64}, {64, 8192}, {1280, 720}, {720, 1600},
                        {2400, 1080}, {4096, 4096}};
  for (const char* open : panels) {
    SCOPED_TRACE(*open ? open : "no panel");
    SceneObject* panel = *open ? e.scene()->findByKey(open) : nullptr;
    if (panel == e.scene()->findByKey("upgradePanel")) {
      player->setPosition(station->position());  // the station opens its panel
      e.runFor(1.0);
      ASSERT_TRUE(panel->activeInHierarchy());
    } else if (panel) {
      panel->setActive(true);
    }
    for (const Vec2 size : sizes) {
      SCOPED_TRACE(::testing::Message() << size.x << " x " << size.y);
      window(size);
      e.frame(1.f / 60);
      ASSERT_FALSE(sdk->banners().empty());
      const ScreenLayout l = screenLayout(e);
      const Held h = held();
      ASSERT_EQ(h.lines.size(), 1u) << "the tutorial's line";
      EXPECT_GT(l.free.min.y, l.whole.min.y) << "the banner holds the bottom edge";
      for (const auto* list : {&h.hud, &h.lines, &h.panels})
        for (const SceneObject* o : *list) EXPECT_TRUE(inside(l.free, rectOf(*o))) << o->name << " " << named(rectOf(*o));
      for (const SceneObject* o : h.hud)
        EXPECT_FALSE(rectOf(*o).overlaps(rectOf(*h.lines[0]))) << o->name << " on the tutorial's line";
      for (const SceneObject* p : h.panels) {
        EXPECT_TRUE(inside(l.inner, rectOf(*p))) << p->name << " over the tutorial's line";
        for (const SceneObject* o : h.hud)
          EXPECT_FALSE(rectOf(*p).overlaps(rectOf(*o))) << p->name << " covers " << o->name;
      }
    }
    if (panel) panel->setActive(false);
    player->setPosition({-10.f, 0.f, -1.f});
    e.runFor(0.5);
  }
}

// A first game played by the autopilot from a fresh folder, held sideways and upright, the
// banner on: all through the tutorial, whenever a place the current task sends the player to
// (its arrows in the world, else its camera's target) is out of the area the game's widgets
// leave, the arrow at the edge points to one such place, inside the free area and clear of the HUD.
TEST_F(OnScreen, TheTutorialsTargetIsAlwaysInSightOrPointedTo) {
  for (const Vec2 size : {Vec2(960, 540), Vec2(540, 960)}) {
    SCOPED_TRACE(::testing::Message() << size.x << " x " << size.y);
    start(3);
    Engine& e = *engine;
    window(size);
    LogCapture quiet;
    Autopilot pilot(e, MenuPilotOptions{.homeAfterMin = 0, .homeAfterMax = 0});
    pilot.attach();
    const TutorialManager* tut = TutorialManager::instance;
    ASSERT_NE(tut, nullptr);
    SceneObject* finder = e.scene()->findByKey("wayFinder");
    ASSERT_NE(finder, nullptr);
    const auto* arrow = finder->get<OffScreenArrow>();
    ASSERT_NE(arrow, nullptr);
    int pointed = 0, looked = 0;
    for (int frame = 0; !tut->tutCompleted && e.now() < 15 * 60; ++frame) {
      e.frame(1.f / 60);
      // A full-screen ad covers the game, which stands still under it.
      if (frame % 6 || tut->tutCompleted || e.paused()) continue;
      // What is wrong now, if anything: "" when every place the task sends the player to is in
      // sight, or the arrow points to one that is not.
      auto wrong = [&]() -> std::string {
        const Tutorials* task = tut->tutCompleted ? nullptr : tut->currentTask();
        if (!task) return "";  // the last task done, the end to come: nothing to head for
        // Where the task sends the player: its arrows in the world, else its camera's target.
        std::vector<const SceneObject*> places;
        for (const SceneObject* o : task->toOnObjs)
          if (o && o->activeInHierarchy() && !o->get<RectTransform>()) places.push_back(o);
        if (places.empty()) places.push_back(task->targetofcam.get());
        std::vector<const SceneObject*> outOfSight;
        for (const SceneObject* p : places)
          if (!arrow->inSight(*p)) outOfSight.push_back(p);
        if (outOfSight.empty()) return "";
        const std::string which = "task " + std::to_string(tut->currentTutroialno) + ": ";
        if (std::find(outOfSight.begin(), outOfSight.end(), arrow->target.get()) == outOfSight.end())
          return which + "a place is out of sight and the arrow heads elsewhere";
        if (!arrow->showing) return which + "its place is out of sight and nothing points to it";
        const Rect shown = rectOf(*arrow->arrow);
        if (!inside(screenLayout(e).free, shown)) return which + "the arrow at " + named(shown) + " is off the screen";
        for (const SceneObject* o : held().hud)
          if (shown.overlaps(rectOf(*o))) return which + "the arrow on the " + o->name;
        return "pointed";
      };
      ++looked;
      std::string said = wrong();
      // A task the autopilot's press completed after the frame's hooks is heard the next frame.
      if (!said.empty() && said != "pointed") {
        e.frame(1.f / 60);
        ++frame;
        said = wrong();
      }
      ASSERT_TRUE(said.empty() || said == "pointed") << said;
      pointed += said == "pointed";
    }
    EXPECT_TRUE(tut->tutCompleted) << "the tutorial did not end in 15 game minutes";
    EXPECT_GT(pointed, 0) << "never out of sight: the test saw nothing of the arrow";
    EXPECT_LT(pointed, looked);
  }
}

}  // namespace
