// The screen the widgets are laid out on: anchored widgets holding to its edges at a size that
// follows the screen, world widgets out of the pointer's reach, and pictures found by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/ui/pointer.h"
#include "platform/ui/screen.h"
#include "platform/ui/sprite.h"
#include "platform/ui/widgets.h"
#include "tests/support/fixture.h"

using namespace sf;

namespace {

// Compares by distance, with 0.01 units of slack for rounding, and prints the point it got.
void near(Vec2 got, Vec2 want, const char* what) {
  EXPECT_LT(glm::length(got - want), 0.01f) << what << ": " << got.x << ", " << got.y;
}

TEST(Screen, AWindowOfAnotherShapeShowsMoreOnTwoSidesAndAnchoredWidgetsKeepTheirSize) {
  struct Case {
    float w, h;
    Vec2 min, max;
    float scale;
  } cases[] = {
      {540, 960, {0, 0}, {1080, 1920}, 1.f},                      // the reference's own shape
      {1280, 720, {-1166.67f, 0}, {2246.67f, 1920}, 1.7778f},      // landscape: wider, anchored widgets larger
      {400, 1000, {0, -390}, {1080, 2310}, 1.f},                   // a narrower phone: taller
      {3000, 1000, {-2340, 0}, {3420, 1920}, 2.f},                 // very wide: at most twice
  };
  for (const Case& c : cases) {
    // A failure inside near() points at the helper's own line, so the trace tells which row it
    // came from.
    SCOPED_TRACE(c.w);
    const Screen s = Screen::ofWindow(c.w, c.h);
    near(s.min, c.min, "bottom left");
    near(s.max, c.max, "top right");
    EXPECT_NEAR(s.anchoredScale, c.scale, 1e-3f);
  }
}

TEST(Screen, AnchoredWidgetsHoldToTheirPlaceAsTheScreenChanges) {
  Engine e;
  Scene& sc = e.beginScene("t");
  SceneObject* hud = sc.create("hud");
  SceneObject* wallet = sc.create("wallet", hud);
  wallet->add<RectTransform>()->size = {300, 100};
  auto* corner = wallet->add<ScreenAnchor>();
  // Anchor {1, 1} is the top right corner. On the reference canvas the offset puts the wallet at
  // 1080 - 200 = 880 and 1920 - 80 = 1840.
  corner->anchor = {1, 1};
  corner->offset = {-200, -80};
  SceneObject* coin = sc.create("coin", wallet);
  coin->setLocalPosition({-100, 0, 0});
  SceneObject* veil = sc.create("veil", hud);
  veil->add<RectTransform>();
  veil->add<ScreenAnchor>()->stretch = true;
  e.startScene();
  e.frame(1.f / 60);
  // No window: the reference canvas.
  near(Vec2(wallet->position()), {880, 1840}, "top right of the reference");

  auto screen = std::make_shared<Screen>(Screen::ofWindow(1280, 720));
  e.setService<Screen>(screen);
  // Called directly, so the new screen takes effect without running another frame.
  ScreenAnchor::layout(e);
  // The offset grows with the anchored scale: 2246.67 - 355.56 = 1891.11 across and 1920 - 142.22
  // = 1777.78 up.
  near(Vec2(wallet->position()), Vec2(2246.67f, 1920) + Vec2(-200, -80) * 1.7778f, "top right of a landscape screen");
  EXPECT_NEAR(wallet->lossyScale().x, 1.7778f, 1e-3f);
  near(Vec2(coin->position()), Vec2(wallet->position()) + Vec2(-100, 0) * 1.7778f, "its children come along");
  const Rect covered = veil->get<RectTransform>()->screenRect();
  near(covered.min, screen->min, "the stretched one covers the screen");
  near(covered.max, screen->max, "all of it");

  hud->setLocalScale(Vec3(2.f));  // a scaled parent does not make it larger still
  ScreenAnchor::layout(e);
  // With the parent at 2, the wallet's own local scale has to come out at about 0.889 for the
  // product to stay 1.7778.
  EXPECT_NEAR(wallet->lossyScale().x, 1.7778f, 1e-3f);
}

// A banner over the bottom edge, as the ads SDK's covers service would say.
struct BottomCover : ScreenCovers {
  float units = 0.f;  // how far up from the screen's bottom edge
  EdgeInsets covered(const Screen&) const override { return {0.f, 0.f, units, 0.f}; }
};

// The play scene's kinds of edge-held widgets: a HUD at the top corners, the tutorial's line
// at the bottom that reserves its band, and a panel in the middle that fits what is left.
struct LaidOut : ::testing::Test {
  Engine e;
  std::shared_ptr<BottomCover> banner = std::make_shared<BottomCover>();
  Scene* sc = nullptr;
  SceneObject *home = nullptr, *settings = nullptr, *wallet = nullptr, *line = nullptr, *panel = nullptr;

  SceneObject* widget(const char* name, Vec2 size, Vec2 anchor, Vec2 offset) {
    SceneObject* o = sc->create(name);
    o->add<RectTransform>()->size = size;
    auto* a = o->add<ScreenAnchor>();
    a->anchor = anchor;
    a->offset = offset;
    return o;
  }
  void SetUp() override {
    sc = &e.beginScene("t");
    home = widget("home", {116, 116}, {0, 1}, {86, -86});
    settings = widget("settings", {116, 116}, {0, 1}, {86, -358});
    wallet = widget("wallet", {350, 108}, {1, 1}, {-205, -86});
    line = widget("line", {1000, 130}, {0.5f, 0}, {0, 90});
    line->get<ScreenAnchor>()->reserve = true;
    panel = widget("panel", {1000, 980}, {0.5f, 0.5f}, {0, 0});
    panel->get<ScreenAnchor>()->fit = true;
    e.setService<ScreenCovers>(banner);
    e.startScene();
  }
  Rect rectOf(const SceneObject* o) const { return o->get<RectTransform>()->screenRect(); }
};

TEST_F(LaidOut, AtEverySizeNothingGoesUnderTheBannerOrTheSafeAreaAndThePanelCoversNoneOfTheRest) {
  const Vec2 sizes[] = {{960, 540}, {540, 960}, {64, 64}, {8192, 64}, {64, 8192}, {1080, 2400}, {2400, 1080},
                        {8192, 8192}, {300, 1200}};
  for (const Vec2 window : sizes) {
    // A phone's notch and home bar, as shares of its short side: none, held upright, sideways.
    for (const EdgeInsets share : {EdgeInsets{}, EdgeInsets{0, 0, 0.09f, 0.12f}, EdgeInsets{0.12f, 0.12f, 0.06f, 0}}) {
      const float side = std::min(window.x, window.y);
      const EdgeInsets safe{share.left * side, share.right * side, share.bottom * side, share.top * side};
      SCOPED_TRACE(::testing::Message() << window.x << " x " << window.y << ", safe area " << safe.left << " "
                                        << safe.right << " " << safe.bottom << " " << safe.top);
      auto screen = std::make_shared<Screen>(Screen::ofWindow(window.x, window.y, safe));
      e.setService<Screen>(screen);
      banner->units = 150.f - screen->min.y;  // a banner at the reference canvas's bottom, 150 units tall
      ScreenAnchor::layout(e);
      const ScreenLayout l = screenLayout(e);
      const Rect free = l.free;
      EXPECT_NEAR(free.min.y, std::max(150.f, screen->min.y + screen->safeArea.bottom), 0.01f) << "above the banner";
      EXPECT_NEAR(free.max.y, screen->max.y - screen->safeArea.top, 0.01f);
      EXPECT_NEAR(free.min.x, screen->min.x + screen->safeArea.left, 0.01f);
      auto inside = [](const Rect& in, const Rect& r) {
        return r.min.x >= in.min.x - 0.01f && r.min.y >= in.min.y - 0.01f && r.max.x <= in.max.x + 0.01f &&
               r.max.y <= in.max.y + 0.01f;
      };
      for (const SceneObject* o : {home, settings, wallet, line, panel})
        EXPECT_TRUE(inside(free, rectOf(o))) << o->name << " leaves the free area";
      EXPECT_NEAR(l.inner.min.y, rectOf(line).max.y, 0.01f) << "the line's band is kept for it";
      EXPECT_TRUE(inside(l.inner, rectOf(panel))) << "the panel keeps off the line";
      for (const SceneObject* o : {home, settings, wallet})
        EXPECT_FALSE(rectOf(panel).overlaps(rectOf(o))) << "the panel covers the " << o->name;
      EXPECT_FALSE(rectOf(line).overlaps(rectOf(home))) << "the line under the HUD";
    }
  }
}

TEST_F(LaidOut, APanelFillsWhatIsLeftWithoutGrowingAndMovesBelowTheTopHud) {
  // Upright, the panel's column meets the HUD's: it goes below the settings button, at its size.
  e.setService<Screen>(std::make_shared<Screen>(Screen::ofWindow(540, 960)));
  ScreenAnchor::layout(e);
  EXPECT_NEAR(panel->lossyScale().x, 1.f, 1e-4f) << "room enough: its own size";
  EXPECT_NEAR(rectOf(panel).max.y, rectOf(settings).min.y - 24.f, 0.01f) << "just below the settings button";
  // Sideways it stands clear of the corners: in the middle of what the line leaves, shrunk to it.
  e.setService<Screen>(std::make_shared<Screen>(Screen::ofWindow(960, 540)));
  ScreenAnchor::layout(e);
  const ScreenLayout l = screenLayout(e);
  EXPECT_LT(panel->lossyScale().x, l.scale) << "smaller than the other anchored widgets";
  EXPECT_NEAR(rectOf(panel).size().y, l.inner.size().y - 2.f * 24.f * l.scale, 0.01f) << "less its margins";
  EXPECT_NEAR(rectOf(panel).centre().x, l.inner.centre().x, 0.01f);
  // The line gone, its band is free again.
  line->setActive(false);
  EXPECT_EQ(screenLayout(e).inner.min.y, screenLayout(e).free.min.y);
}

TEST(EdgeInsets, CoversWiderThanTheScreenLeaveALineNotARectangleTurnedInsideOut) {
  const Rect r = EdgeInsets{700, 700, 10, 20}.inside({{0, 0}, {1000, 500}});
  EXPECT_EQ(r.min.x, r.max.x);
  EXPECT_EQ(r.min.x, 500.f);
  EXPECT_EQ(r.min.y, 10.f);
  EXPECT_EQ(r.max.y, 480.f);
  EXPECT_EQ((EdgeInsets{1, 5, 3, 0}.atLeast({2, 4, 3, 9})), (EdgeInsets{2, 5, 3, 9}));
}

TEST(WorldCanvas, ThePointerDoesNotReachWidgetsInTheWorld) {
  Engine e;
  Scene& sc = e.beginScene("t");
  SceneObject* label = sc.create("label");
  label->add<WorldCanvas>();
  label->add<RectTransform>()->size = {400, 400};
  label->add<Image>();
  label->setPosition({500, 500, 0});
  SceneObject* onScreen = sc.create("button");
  onScreen->add<RectTransform>()->size = {100, 100};
  onScreen->add<Image>();
  onScreen->setPosition({900, 900, 0});
  e.startScene();
  PointerDispatcher pointer(e);
  // Both points are the exact positions of their widgets, and both widgets have an image and a
  // size, so it is the WorldCanvas that keeps the label from being hit.
  EXPECT_EQ(pointer.hitTest({500, 500}), nullptr);
  EXPECT_EQ(pointer.hitTest({900, 900}), onScreen);
  // The new child has no canvas of its own, so the search has to climb to its parent.
  EXPECT_EQ(WorldCanvas::above(*sc.create("under", label)), label->get<WorldCanvas>());
}

TEST(SpriteLibrary, FindsPicturesByNameAndSaysOnceWhatIsMissing) {
  // The process id in the name keeps test processes running side by side out of each other's
  // folder.
  const auto dir = std::filesystem::temp_directory_path() / ("sf-sprites-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "sprites");
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the library reads it.
  std::ofstream(dir / "sprites" / "dot.json") << R"({"type": "Sprite", "fields": {"shapes": [
      {"kind": "circle", "color": "#ff0000", "points": [[50, 50]], "radius": 40}]}})";
  std::ofstream(dir / "sprites" / "odd.json") << R"({"type": "Sprite", "fields": {"shapes": [{"kind": "star"}]}})";
  Engine e;
  SpriteLibrary lib(e, dir.string());
  LogCapture log;
  const Sprite* dot = lib.find("dot");
  ASSERT_NE(dot, nullptr);
  ASSERT_EQ(dot->shapes.size(), 1u);
  EXPECT_EQ(dot->shapes[0].kind, SpriteShapeKind::circle);
  EXPECT_EQ(dot->shapes[0].color, Vec4(1, 0, 0, 1));
  // The same pointer comes back, so a second lookup does not build a second sprite.
  EXPECT_EQ(lib.find("dot"), dot);
  EXPECT_EQ(lib.find(""), nullptr);
  // Nothing is logged up to here, so the errors counted below come from the loop alone.
  EXPECT_TRUE(log.errors().empty());
  // Nine failed lookups of three names: no such file, a shape kind that does not parse, and a name
  // with characters that are not allowed.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lib.find("none"), nullptr);
    EXPECT_EQ(lib.find("odd"), nullptr);
    EXPECT_EQ(lib.find("../etc"), nullptr);
  }
  // Errors stand in the order of the first failures: none, odd, ../etc. The assert also guards the
  // indexing below.
  ASSERT_EQ(log.errors().size(), 3u) << "each said once";
  EXPECT_NE(log.errors()[1].find("unknown SpriteShapeKind \"star\""), std::string::npos) << log.errors()[1];
  EXPECT_NE(log.errors()[2].find("a sprite's name is letters, digits"), std::string::npos);
  sf::test::removeFolder(dir);
}

}  // namespace
