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
