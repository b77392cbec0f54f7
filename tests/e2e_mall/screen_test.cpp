// The shipped play scene on the screen, headless: what covers the screen's edges (the banner,
// the phone's safe area) and what the game lays out around it, at every shape a window may
// have, and the way to the tutorial's target shown all through a first game, held either way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>
#include <memory>
#include <string>

#include "app/runner.h"
#include "app/script.h"
#include "app/walk_verb.h"
#include "autopilot/autopilot.h"
#include "platform/ads/simulated.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/physics.h"
#include "platform/render/ad_overlay.h"
#include "platform/render/scene_view.h"
#include "platform/render/screen_arrow.h"
#include "platform/ui/screen.h"
#include "platform/ui/widgets.h"
#include "progression/onner_objects.h"
#include "progression/tutorial_manager.h"
#include "tests/support/fixture.h"
#include "tests/support/status.h"

using namespace sf;

namespace {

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
  // The window's canvas, as the window hands it to the ads overlay.
  static Canvas canvasOf(Vec2 size, EdgeInsets safe = {}) {
    Canvas c;
    c.windowWidth = size.x;
    c.windowHeight = size.y;
    c.safeLeft = safe.left;
    c.safeRight = safe.right;
    c.safeTop = safe.top;
    c.safeBottom = safe.bottom;
    return c;
  }
  void window(Vec2 size, EdgeInsets safe = {}) {
    Engine& e = *engine;
    e.setService<Screen>(std::make_shared<Screen>(Screen::ofWindow(size.x, size.y, safe)));
    sdk->setScreen(adScreenOf(canvasOf(size, safe)));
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

// On a phone of any shape, a tall one above all, the banner stands on the screen's bottom edge
// (above the phone's home bar) and the tutorial's line on the banner: no strip of the game shows
// under either.
TEST_F(OnScreen, TheBannerAndTheTutorialsLineHoldToTheScreensBottomAtAnyAspect) {
  start(5);
  window({960, 540});
  adsOn();
  struct Case {
    Vec2 size;
    EdgeInsets safe;
  };
  const Case cases[] = {{{390, 844}, {}}, {{390, 844}, {0, 0, 34, 47}}, {{960, 540}, {}}, {{540, 960}, {}},
                        {{1080, 2400}, {}}, {{2400, 1080}, {44, 44, 21, 0}}, {{768, 1024}, {}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.size.x << " x " << k.size.y << " safe bottom " << k.safe.bottom);
    window(k.size, k.safe);
    engine->frame(1.f / 60);
    const Canvas c = canvasOf(k.size, k.safe);
    ASSERT_EQ(sdk->banners().size(), 1u);
    const ads::ScreenRect r = sdk->banners().front().rect;
    const float bannerTop = adScreenToWindow(c, {r.x, r.y}).y;
    EXPECT_NEAR(adScreenToWindow(c, {r.x, r.y + r.height}).y, k.size.y - k.safe.bottom, 0.5f)
        << "the banner floats above the screen's bottom";
    EXPECT_NEAR(adScreenToWindow(c, {r.x + r.width * 0.5f, 0.f}).x, k.safe.left + (k.size.x - k.safe.left - k.safe.right) * 0.5f, 0.5f);
    const ScreenLayout l = screenLayout(*engine);
    EXPECT_NEAR(c.toWindow({0.f, l.free.min.y}).y, bannerTop, 0.5f) << "the free area ends at the banner's top";
    const Held h = held();
    ASSERT_EQ(h.lines.size(), 1u);
    const float lineBottom = c.toWindow({0.f, rectOf(*h.lines[0]).min.y}).y;
    EXPECT_LE(lineBottom, bannerTop + 0.5f);
    EXPECT_GT(lineBottom, bannerTop - 40.f * adScreenOf(c).density) << "the tutorial's line floats above the banner";
  }
}

// Where the tutorial's marker for the staff room is seen, the player stands on the room: from
// the play camera, as the player comes up from the south, the east or the west, the floor under
// the marker on the screen is inside the room's trigger. The room says what it is.
TEST_F(OnScreen, TheStaffRoomsMarkerIsSeenOverTheRoomAndTheRoomIsNamed) {
  start(5);
  Engine& e = *engine;
  window({960, 540});
  SceneObject* player = e.scene()->findByKey("player");
  SceneObject* station = e.scene()->findByKey("mall.station");
  SceneObject* marker = e.scene()->findByKey("arrowStation");
  SceneObject* camera = e.scene()->findByKey("mainCam");
  ASSERT_TRUE(player && station && marker && camera);
  const Collider* trigger = station->get<Collider>();
  ASSERT_NE(trigger, nullptr);
  const SceneObject* caption = e.scene()->findByKey("mall.stationCaption");
  ASSERT_NE(caption, nullptr) << "the staff room has no caption";
  EXPECT_EQ(caption->get<Text>()->text, "Staff room");
  const Vec3 at = station->position() + trigger->center;
  for (const Vec3 from : {Vec3(0, 0, -4), Vec3(3, 0, -1), Vec3(-3, 0, -1)}) {
    SCOPED_TRACE(::testing::Message() << "from " << from.x << ", " << from.z);
    player->setPosition(station->position() + from);
    e.runFor(3.0);
    const Vec3 eye = camera->position(), m = marker->position();
    ASSERT_GT(eye.y, m.y);
    const Vec3 floor = eye + (m - eye) * (eye.y / (eye.y - m.y));
    EXPECT_LT(std::fabs(floor.x - at.x), trigger->size.x * 0.5f) << "seen at x " << floor.x;
    EXPECT_LT(std::fabs(floor.z - at.z), trigger->size.z * 0.5f) << "seen at z " << floor.z;
  }
}

// A newcomer who pays into the second toy shelf's pad on the way to the crate, then stocks and
// serves: the step that asks for a pad points at a pad still to open, never at the shelf the
// pad opened.
TEST_F(OnScreen, TheShelfPadStepPointsAtAPadStillToOpen) {
  registerWalkVerb();
  start(5);
  Engine& e = *engine;
  window({960, 540});
  InputScript script;
  ASSERT_TRUE(succeeded(script.parse("walk mall.left.pad2\nwait 6\nwalk mall.left.box\nwalk mall.left.shelf1\n"
                                     "walk mall.left.counter.area\nwait 12\n",
                                     "early-pad.script")));
  script.attach(e);
  for (const double until = e.now() + 120; !script.finished() && e.now() < until;) e.frame(1.f / 60);
  ASSERT_TRUE(script.finished());
  SceneObject* pad2 = e.scene()->findByKey("mall.left.pad2");
  ASSERT_FALSE(pad2->activeSelf()) << "the pad did not open on the way";
  const TutorialManager* tut = TutorialManager::instance;
  ASSERT_NE(tut, nullptr);
  const Tutorials* task = tut->currentTask();
  ASSERT_NE(task, nullptr);
  ASSERT_EQ(task->taskId, 104) << "not at the shelf pad's step";
  // The shelf pads still to open.
  std::vector<const SceneObject*> pads;
  e.forEachOfType<OnnerObjects>([&](const OnnerObjects& p) {
    if (p.typeOfObj == OnnerType::stack && p.object().activeInHierarchy()) pads.push_back(&p.object());
  });
  int shown = 0;
  for (const SceneObject* o : task->toOnObjs) {
    if (!o || !o->activeInHierarchy() || o->get<RectTransform>()) continue;
    ++shown;
    float nearest = 1e9f;
    for (const SceneObject* p : pads) {
      const Vec3 d = o->position() - p->position();
      nearest = std::min(nearest, std::hypot(d.x, d.z));
    }
    EXPECT_LT(nearest, 0.5f) << o->name << " stands over no pad still to open";
  }
  EXPECT_GT(shown, 0) << "nothing points at a pad";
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
