// The window on the default mall, under a virtual X display of the test's own: what it draws,
// and keys, drags and clicks fed through SDL as a person would make them.
// Index: drawing the mall; keys, drags and clicks; resizes; pointer and touch; focus and
// closing; sliders; notifications; ads and the consent form; widgets in the world; text; the
// joystick and toasts; the bag; portrait windows; window runs and no display.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <filesystem>
#include <set>

#include "ads/mobile_ads_manager.h"
#include "app/runner.h"
#include "platform/ads/simulated.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/notify/notifications.h"
#include "platform/render/ad_overlay.h"
#include "platform/render/window.h"
#include "platform/services/clock.h"
#include "platform/services/input.h"
#include "carriers/player.h"
#include "platform/services/device.h"
#include "platform/ui/screen.h"
#include "platform/ui/widgets.h"
#include "presentation/display_inventory.h"
#include "state/inventory.h"
#include "tests/render/display_environment.h"
#include "tests/support/status.h"
#include "tests/support/fixture.h"

using namespace sf;

namespace {

using test::Pixels;

// The player's blue, lit or in shade.
bool playerBlue(Vec3 c) { return c.b > 0.45f && c.r < 0.4f * c.b && c.g < 0.65f * c.b; }

struct WindowTest : PlayScene {
  void SetUp() override {
    load("render", 3);
    ASSERT_TRUE(succeeded(window.open({960, 540, false, false, "test"})));
  }

  // A clickable widget at a canvas place that counts its clicks.
  Button* button(const char* name, Vec2 at, Vec2 size, int& counter, Colour colour = Colour(1.f)) {
    SceneObject* o = engine.create(name);
    o->setPosition({at.x, at.y, 0.f});
    o->add<RectTransform>()->size = size;
    o->add<Image>()->color = colour;
    Button* b = o->add<Button>();
    b->onClick.add([&counter] { ++counter; });
    return b;
  }

  // A black widget over the whole reference canvas, for text drawn on it.
  SceneObject* blackCanvas() {
    SceneObject* back = engine.create("back");
    back->setPosition({540.f, 960.f, 0.f});
    back->add<RectTransform>()->size = {1080.f, 1920.f};
    back->add<Image>()->color = {0.f, 0.f, 0.f, 1.f};
    return back;
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      window.pollEvents();
      engine.frame(1.f / 60.f);
      window.draw();
    }
  }
  Pixels shot() {
    Pixels p;
    window.render();
    p.rgba = window.readPixels(p.width, p.height);
    // SHOPFLOOR_SCREENSHOTS=DIR keeps each test's picture for a person to look at.
    if (const char* dir = std::getenv("SHOPFLOOR_SCREENSHOTS")) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      EXPECT_TRUE(succeeded(window.saveScreenshot(std::string(dir) + "/" + info->name() + ".png")));
    }
    window.present();
    return p;
  }
  static void push(SDL_Event e) { test::pushEvent(e); }
  static void key(SDL_Keycode k, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = k;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(k);
    push(e);
  }
  static void mouseMove(Vec2 at) { test::sdlMouseMove(at); }
  static void mouseButton(Vec2 at, bool down) { test::sdlMouseButton(at, down); }
  Vec2 moveAxis() const { return engine.service<Input>()->moveAxis(); }
};

TEST_F(WindowTest, DrawsTheMallWithThePlayerWhereTheCameraSeesHim) {
  frames(30);
  // Floor, walls, shelves, crates and their goods, counters, the player: the locked rest stays hidden.
  EXPECT_GE(window.shapesDrawn(), 20u);
  const Pixels px = shot();
  ASSERT_EQ(px.width, 960);
  ASSERT_EQ(px.height, 540);

  std::set<int> colours;
  int sky = 0;
  for (int y = 0; y < px.height; y += 2)
    for (int x = 0; x < px.width; x += 2) {
      const Vec3 c = px.at(x, y);
      colours.insert(int(c.r * 15.f + 0.5f) << 8 | int(c.g * 15.f + 0.5f) << 4 | int(c.b * 15.f + 0.5f));
      if (glm::length(c - Vec3(kSkyColour)) < 0.02f) ++sky;
    }
  EXPECT_GE(colours.size(), 8u) << "the picture is nearly one colour";
  EXPECT_LT(sky, px.width * px.height / 4 / 2) << "half the picture is the clear colour";

  // The player shows in his colour around where he projects, and nowhere far from there.
  const auto at = window.project(player->position() + Vec3(0.f, 0.8f, 0.f));
  ASSERT_TRUE(at.has_value());
  // The interface's buttons (top left) have blue of their own.
  auto inHud = [&](int x, int y) { return x < px.width / 6 && y < px.height / 3; };
  int near = 0, far = 0;
  for (int y = 0; y < px.height; ++y)
    for (int x = 0; x < px.width; ++x)
      if (!inHud(x, y) && playerBlue(px.at(x, y))) (glm::length(Vec2(x, y) - *at) < 120.f ? near : far)++;
  EXPECT_GE(near, 40) << "no player near " << at->x << "," << at->y;
  EXPECT_LT(far, near / 4);
}

TEST_F(WindowTest, KeysWalkThePlayerAndLettingGoStopsHim) {
  frames(5);
  const Vec3 start = player->position();
  key(SDLK_w, true);
  frames(30);
  const Vec3 walked = player->position();
  EXPECT_GT(walked.z - start.z, 0.5f) << "W walks forward";
  EXPECT_LT(std::abs(walked.x - start.x), 0.2f);
  key(SDLK_w, false);
  frames(2);
  const Vec3 stopped = player->position();
  frames(20);
  EXPECT_LT(glm::length(player->position() - stopped), 1e-3f) << "the key stayed held";

  // The arrows walk him too.
  key(SDLK_RIGHT, true);
  frames(20);
  key(SDLK_RIGHT, false);
  frames(1);
  EXPECT_GT(player->position().x - stopped.x, 0.3f);
}

TEST_F(WindowTest, DragOnTheFloorIsTheJoystickAndEndsWithTheDrag) {
  frames(5);
  const Vec3 start = player->position();
  const Vec2 from{480.f, 400.f};
  mouseMove(from);
  mouseButton(from, true);
  mouseMove(from + Vec2(0.f, -80.f));  // up the screen: forward
  frames(30);
  EXPECT_TRUE(window.joystickActive());
  EXPECT_GT(moveAxis().y, 0.9f);
  EXPECT_GT(player->position().z - start.z, 0.5f);
  mouseButton(from + Vec2(0.f, -80.f), false);
  frames(2);
  EXPECT_FALSE(window.joystickActive());
  EXPECT_EQ(moveAxis(), Vec2(0.f));
}

TEST_F(WindowTest, ClickingAButtonRunsItsHandlersOnceAndGreyedButtonsNone) {
  // Two buttons side by side in the middle of the canvas, one switched off.
  int clicks = 0, offClicks = 0;
  button("go", {340.f, 960.f}, {300.f, 200.f}, clicks, {1.f, 0.f, 1.f, 1.f});
  button("off", {740.f, 960.f}, {300.f, 200.f}, offClicks, {1.f, 0.f, 1.f, 1.f})->interactable = false;
  frames(3);

  const Vec2 go = window.canvas().toWindow({340.f, 960.f});
  const Vec2 off = window.canvas().toWindow({740.f, 960.f});
  const Pixels px = shot();
  const Vec3 shown = px.at(int(go.x), int(go.y)), greyed = px.at(int(off.x), int(off.y));
  EXPECT_GT(shown.r, 0.8f);
  EXPECT_LT(shown.g, 0.3f);
  EXPECT_GT(shown.b, 0.8f) << "the button is drawn in its image's colour where it is";
  EXPECT_LT(std::abs(greyed.r - greyed.g), 0.1f) << "the switched-off button is grey";

  const Vec3 start = player->position();
  for (Vec2 at : {go, off}) {
    mouseMove(at);
    mouseButton(at, true);
    frames(1);
    mouseButton(at, false);
    frames(1);
  }
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(offClicks, 0);

  // A tap of a finger is a click as well.
  const Canvas c = window.canvas();
  for (Uint32 type : {Uint32(SDL_FINGERDOWN), Uint32(SDL_FINGERUP)}) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = 7;
    e.tfinger.x = go.x / c.windowWidth;
    e.tfinger.y = go.y / c.windowHeight;
    push(e);
    frames(1);
  }
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(window.joystickActive()) << "a press on a widget is no joystick";
  EXPECT_LT(glm::length(player->position() - start), 1e-3f);
}

// A window made tall and narrow draws at its new size, and clicks land where the widgets now are.
TEST_F(WindowTest, AfterAResizeTheViewAndTheClicksFollowTheNewShape) {
  int clicks = 0;
  button("go", {540.f, 400.f}, {300.f, 200.f}, clicks);
  frames(2);
  const Vec2 wasAt = window.canvas().toWindow({540.f, 400.f});
  SDL_Window* w = SDL_GL_GetCurrentWindow();
  ASSERT_NE(w, nullptr);
  SDL_SetWindowSize(w, 400, 700);
  for (int i = 0; i < 50 && window.canvas().windowWidth != 400.f; ++i) {
    frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(window.canvas().windowWidth, 400.f);
  ASSERT_EQ(window.canvas().windowHeight, 700.f);
  frames(2);
  const Pixels px = shot();
  EXPECT_EQ(px.width, 400);
  EXPECT_EQ(px.height, 700);
  const Vec2 at = window.canvas().toWindow({540.f, 400.f});
  EXPECT_GT(glm::length(at - wasAt), 50.f) << "the canvas did not follow the window's shape";
  const Vec3 shown = px.at(int(at.x), int(at.y));
  EXPECT_GT(std::min({shown.r, shown.g, shown.b}), 0.9f) << "the white button is not drawn where it now is";
  mouseMove(at);
  mouseButton(at, true);
  frames(1);
  mouseButton(at, false);
  frames(1);
  EXPECT_EQ(clicks, 1);
}

// A finger and the mouse are one pointer: whichever pressed first holds it until it lets go.
TEST_F(WindowTest, AMousePressWhileAFingerHoldsThePointerChangesNothing) {
  int clicks = 0;
  button("go", {540.f, 960.f}, {400.f, 300.f}, clicks);
  frames(2);
  const Canvas c = window.canvas();
  const Vec2 at = c.toWindow({540.f, 960.f});
  auto finger = [&](Uint32 type) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = 3;
    e.tfinger.x = at.x / c.windowWidth;
    e.tfinger.y = at.y / c.windowHeight;
    push(e);
  };
  finger(SDL_FINGERDOWN);
  frames(1);
  const Vec2 beside = at + Vec2(30.f, 10.f);
  mouseMove(beside);
  mouseButton(beside, true);
  frames(1);
  mouseButton(beside, false);
  frames(1);
  EXPECT_EQ(clicks, 0) << "the mouse ended the finger's press";
  EXPECT_TRUE(engine.service<Input>()->pointerHeld(0)) << "the finger still holds";
  finger(SDL_FINGERUP);
  frames(1);
  EXPECT_EQ(clicks, 1);
}

// Losing the focus, or closing the window, lets go of whatever was held; a window opened again
// on the same game starts with nothing held and draws as the first did.
TEST_F(WindowTest, FocusLossAndClosingLetGoAndTheWindowOpensAgain) {
  int clicks = 0, cutShort = 0;
  button("go", {340.f, 960.f}, {300.f, 200.f}, clicks);
  button("held", {740.f, 960.f}, {300.f, 200.f}, cutShort);
  frames(3);
  Input& in = *engine.service<Input>();
  const Vec2 go = window.canvas().toWindow({340.f, 960.f});
  const Vec2 held = window.canvas().toWindow({740.f, 960.f});
  const Vec2 floor{480.f, 450.f};

  // Focus lost in the middle of a walk on the keys and a drag on the floor.
  key(SDLK_w, true);
  mouseMove(floor);
  mouseButton(floor, true);
  mouseMove(floor + Vec2(60.f, 0.f));
  frames(3);
  ASSERT_TRUE(window.joystickActive());
  SDL_Event lost{};
  lost.type = SDL_WINDOWEVENT;
  lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  push(lost);
  frames(2);
  EXPECT_FALSE(in.key(Key::w));
  EXPECT_FALSE(window.joystickActive());
  EXPECT_EQ(moveAxis(), Vec2(0.f));
  mouseButton(floor, false);  // the button comes up after the focus came back
  frames(1);

  // Closed with a key and a widget held.
  key(SDLK_w, true);
  mouseMove(held);
  mouseButton(held, true);
  frames(2);
  ASSERT_TRUE(in.key(Key::w));
  ASSERT_TRUE(in.pointerHeld(0));
  window.close();
  EXPECT_FALSE(in.key(Key::w)) << "a key held when the window closed stayed held";
  EXPECT_FALSE(in.pointerHeld(0));

  ASSERT_TRUE(succeeded(window.open({960, 540, false, false, "again"})));
  frames(3);
  const Vec3 before = player->position();
  frames(20);
  EXPECT_LT(glm::length(player->position() - before), 1e-3f) << "the player walks on a key of the closed window";
  EXPECT_GE(window.shapesDrawn(), 20u);
  const Pixels px = shot();
  std::set<int> colours;
  for (int y = 0; y < px.height; y += 4)
    for (int x = 0; x < px.width; x += 4) {
      const Vec3 c = px.at(x, y);
      colours.insert(int(c.r * 15.f + 0.5f) << 8 | int(c.g * 15.f + 0.5f) << 4 | int(c.b * 15.f + 0.5f));
    }
  EXPECT_GE(colours.size(), 8u) << "the second window draws nothing";

  mouseMove(go);
  mouseButton(go, true);
  frames(1);
  mouseButton(go, false);
  frames(1);
  EXPECT_EQ(clicks, 1) << "the first click after opening again was lost";
  EXPECT_EQ(cutShort, 0) << "a press cut short by closing is no click";
}

// A slider follows a mouse press and drag in the window.
TEST_F(WindowTest, DraggingASliderWithTheMouseMovesItsValue) {
  SceneObject* o = engine.create("volume");
  o->setPosition({540.f, 600.f, 0.f});
  o->add<RectTransform>()->size = {600.f, 40.f};  // canvas x from 240 to 840
  Slider* slider = o->add<Slider>();
  std::vector<float> heard;
  slider->onValueChanged.add([&](float v) { heard.push_back(v); });
  frames(2);
  const Canvas c = window.canvas();
  const Vec2 from = c.toWindow({390.f, 600.f}), to = c.toWindow({690.f, 600.f});
  mouseMove(from);
  mouseButton(from, true);
  frames(1);
  EXPECT_NEAR(slider->value, 0.25f, 0.01f) << "a press sets the value where it lands";
  mouseMove(to);
  frames(1);
  EXPECT_NEAR(slider->value, 0.75f, 0.01f);
  mouseButton(to, false);
  frames(1);
  EXPECT_FALSE(window.joystickActive()) << "a drag on a slider is no joystick";
  ASSERT_FALSE(heard.empty());
  EXPECT_NEAR(heard.back(), 0.75f, 0.01f);
  // The knob is drawn where the value is.
  const Pixels px = shot();
  const Vec2 knob = c.toWindow({690.f, 600.f});
  const Vec3 at = px.at(int(knob.x), int(knob.y));
  EXPECT_GT(std::min({at.r, at.g, at.b}), 0.85f) << "no white knob at the value";
}

// A notification that comes due while the window is open shows as a banner at the top for a
// few seconds.
TEST_F(WindowTest, ANotificationDueWhileRunningShowsAsABanner) {
  LocalNotifications* n = engine.service<LocalNotifications>();
  ASSERT_NE(n, nullptr);
  NotificationChannel ch;
  ch.id = "daily";
  n->registerChannel(ch);
  Notification note;
  note.title = "Reminder";
  note.text = "Something is ready.";
  note.fireTime = engine.service<Clock>()->localNow();
  frames(30);  // the camera settles on the player
  const Pixels first = shot();
  n->send(note, "daily");
  frames(2);
  ASSERT_EQ(n->showing().size(), 1u);
  // The banner covers 0xF0 / 0xFF of whatever the view shows behind it.
  const float cover = float(0xF0) / 255.f;
  const Vec3 banner = Vec3(0x22, 0x2A, 0x40) / 255.f * cover;
  auto isBanner = [&](Vec3 c) {
    const Vec3 over = c - banner;
    return glm::all(glm::greaterThan(over, Vec3(-0.02f))) && glm::all(glm::lessThan(over, Vec3(1.f - cover + 0.02f)));
  };
  auto bannerPixels = [&](const Pixels& px) {
    int count = 0;
    for (int y = 34; y < 100; ++y)
      for (int x = 200; x < 760; x += 2) count += isBanner(px.at(x, y));
    return count;
  };
  const int before = bannerPixels(first);
  Pixels px = shot();
  EXPECT_GT(bannerPixels(px), before + 5000) << "no banner at the top";
  for (int i = 0; i < 24; ++i) engine.frame(0.25f);  // six seconds of real time
  EXPECT_TRUE(n->showing().empty());
  px = shot();
  // The scene's own dark widgets up there (a pad's bar) may match the banner's colour.
  EXPECT_LT(bannerPixels(px), before + 200) << "the banner stayed";
}

// The consent form, the banner and a full-screen ad over the game, as a phone shows them:
// answered and closed with the mouse, and nothing behind them gets a press meanwhile. The
// picture of the ad with its banner is kept in the test's output folder.
// The play scene as it ships, ads and all.
struct WindowAdsTest : WindowTest {
  WindowAdsTest() { adsSettings = ""; }
};

TEST_F(WindowAdsTest, AdsAndTheConsentFormAreDrawnOverTheGameAndTakeThePresses) {
  auto* sdk = engine.service<ads::SimulatedAds>();
  ASSERT_NE(sdk, nullptr);
  auto colourNear = [](Vec3 c, unsigned abgr) {
    const Vec3 want(float(abgr & 0xFF) / 255.f, float((abgr >> 8) & 0xFF) / 255.f, float((abgr >> 16) & 0xFF) / 255.f);
    return glm::length(c - want) < 0.08f;
  };
  auto click = [&](Vec2 at) {
    mouseMove(at);
    mouseButton(at, true);
    frames(1);
    mouseButton(at, false);
    frames(1);
  };
  // The pictures a person would look at, in the test's output folder.
  const std::string out = SHOPFLOOR_TEST_OUTPUT;
  std::filesystem::create_directories(out);
  auto keep = [&](const std::string& name) {
    window.render();
    EXPECT_TRUE(succeeded(window.saveScreenshot(out + "/" + name)));
    window.present();
    EXPECT_TRUE(std::filesystem::exists(out + "/" + name));
  };
  // The form comes up on the first start; a click beside its buttons answers nothing.
  for (int i = 0; i < 200 && !sdk->form(); ++i) frames(1);
  ASSERT_TRUE(sdk->form());
  keep("consent_form.png");
  const Canvas c = window.canvas();
  AdOverlay probe(engine);
  const auto buttons = probe.formButtons(c);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0].label, "Consent");
  int behind = 0;
  button("behind", {540.f, 300.f}, {600.f, 200.f}, behind);
  click(c.toWindow({540.f, 300.f}));
  EXPECT_TRUE(sdk->form());
  EXPECT_EQ(behind, 0) << "a press went through the form";
  click((buttons[0].min + buttons[0].max) * 0.5f);
  EXPECT_FALSE(sdk->form());
  EXPECT_EQ(sdk->consentChoice(), ads::ConsentChoice::consent);

  // Initialisation, then the gameplay banner the game manager asked for at the start.
  for (int i = 0; i < 300 && sdk->banners().empty(); ++i) frames(1);
  ASSERT_EQ(sdk->banners().size(), 1u);
  const ads::ScreenRect r = sdk->banners().front().rect;
  const Vec2 bannerAt = adScreenToWindow(c, {r.x + r.width * 0.5f, r.y + r.height * 0.75f});
  EXPECT_GT(bannerAt.y, c.windowHeight - 60.f) << "the gameplay banner sits at the bottom";
  Pixels px = shot();
  EXPECT_TRUE(colourNear(px.at(int(bannerAt.x) - 60, int(bannerAt.y)), kBannerAdColour)) << "no banner drawn";
  keep("banner_over_the_game.png");
  // A press on the banner is the banner's (it takes the user to the advertiser's page): the
  // button under it hears nothing.
  int under = 0;
  button("under", c.toWidget(bannerAt), {200.f, 60.f}, under);
  const Vec3 before = player->position();
  click(bannerAt);
  EXPECT_EQ(under, 0);
  EXPECT_EQ(sdk->appState(), ads::AppState::background);
  for (int i = 0; i < 600 && sdk->appState() != ads::AppState::foreground; ++i) frames(1);
  // Back in the game an app-open ad may greet the user: closed with the mouse once it can be.
  auto closeWithTheMouse = [&] {
    for (int i = 0; i < 600 && !sdk->fullScreen()->closeAvailable; ++i) frames(1);
    const ads::ScreenRect cb = sdk->fullScreen()->closeButton;
    click(adScreenToWindow(c, {cb.x + cb.width * 0.5f, cb.y + cb.height * 0.5f}));
    frames(2);
  };
  frames(10);
  if (sdk->fullScreen()) {
    EXPECT_EQ(sdk->fullScreen()->format, ads::Format::appOpen);
    closeWithTheMouse();
    EXPECT_FALSE(sdk->fullScreen());
  }

  // An interstitial covers the window; presses on the game reach nothing, the game stands still.
  for (int i = 0; i < 600 && MobileAdsManager::Instance()->interstitialAd.interstialAds.empty(); ++i) frames(1);
  MobileAdsManager::Instance()->ShowInterstitial();
  for (int i = 0; i < 60 && !(sdk->fullScreen() && sdk->coversGame()); ++i) frames(1);
  ASSERT_TRUE(sdk->fullScreen());
  const double stood = engine.now();
  click(c.toWindow({540.f, 300.f}));
  EXPECT_EQ(behind, 0);
  for (int i = 0; i < 600 && !sdk->fullScreen()->closeAvailable; ++i) frames(1);
  ASSERT_TRUE(sdk->fullScreen()->closeAvailable);
  EXPECT_EQ(engine.now(), stood);
  EXPECT_LT(glm::length(player->position() - before), 1e-3f);
  px = shot();
  keep("full_screen_ad.png");
  const ads::ScreenRect cb = sdk->fullScreen()->closeButton;
  const Vec2 close = adScreenToWindow(c, {cb.x + cb.width * 0.5f, cb.y + cb.height * 0.5f});
  EXPECT_TRUE(colourNear(px.at(int(close.x) + int(cb.width * 0.3f), int(close.y)), kCloseButtonColour)) << "no close button";
  EXPECT_TRUE(colourNear(px.at(int(c.windowWidth * 0.5f), int(c.windowHeight * 0.25f)), kFullScreenAdColour))
      << "no ad over the game";
  click(close);
  frames(2);
  EXPECT_FALSE(sdk->fullScreen());
  frames(10);
  EXPECT_GT(engine.now(), stood) << "the game goes on after the close";
  click(c.toWindow({540.f, 300.f}));
  EXPECT_EQ(behind, 1) << "with the ad gone, presses reach the game again";

  // A toast shows for a moment low on the screen, above what holds its bottom edge.
  engine.service<Toast>()->show(kNoVideoToast);
  frames(1);
  const float lowest = c.toWindow({0.f, screenLayout(engine).inner.min.y}).y;
  const Vec2 toastAt(c.windowWidth * 0.5f, lowest - 38.f * adScreenOf(c).density);
  px = shot();
  const Vec3 t = px.at(int(toastAt.x) - 20, int(toastAt.y) - 10);
  EXPECT_LT(std::max({t.r, t.g, t.b}), 0.25f) << "no toast";
  for (int i = 0; i < 150; ++i) frames(1);
  px = shot();
  const Vec3 after = px.at(int(toastAt.x) - 20, int(toastAt.y) - 10);
  EXPECT_GT(glm::length(after - t), 0.1f) << "the toast stayed";
}

// Losing the focus or being minimised is the game going to the background, as a phone tells the
// ads SDK; coming back is the foreground.
TEST_F(WindowAdsTest, FocusAndMinimisingReachTheAdsSdk) {
  auto* sdk = engine.service<ads::SimulatedAds>();
  ASSERT_NE(sdk, nullptr);
  std::vector<ads::AppState> heard;
  sdk->addAppStateListener([&](ads::AppState s) { heard.push_back(s); });
  frames(2);
  const Uint8 events[] = {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_MINIMIZED,
                          SDL_WINDOWEVENT_RESTORED};
  for (Uint8 ev : events) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = ev;
    push(e);
    frames(2);
  }
  EXPECT_EQ(heard, (std::vector<ads::AppState>{ads::AppState::background, ads::AppState::foreground,
                                               ads::AppState::background, ads::AppState::foreground}));
  // The whole window is the phone's screen, whatever its shape.
  EXPECT_EQ(sdk->screen().width, window.canvas().windowWidth) << "the SDK knows the screen it is on";
  EXPECT_EQ(sdk->screen().height, window.canvas().windowHeight);
}

// Where a widget of the scene shows in the window: its screen rectangle's centre.
Vec2 onScreen(const Window& w, const SceneObject& o) {
  const Rect r = o.get<RectTransform>()->screenRect();
  return w.canvas().toWindow((r.min + r.max) * 0.5f);
}

int countNear(const Pixels& px, Vec2 at, float radius, const std::function<bool(Vec3)>& is) {
  int n = 0;
  for (int y = std::max(0, int(at.y - radius)); y < std::min(px.height, int(at.y + radius)); ++y)
    for (int x = std::max(0, int(at.x - radius)); x < std::min(px.width, int(at.x + radius)); ++x) n += is(px.at(x, y));
  return n;
}

bool magenta(Vec3 c) { return c.r > 0.85f && c.b > 0.85f && c.g < 0.2f; }

// A widget in the world shows where its object is, in the world's perspective; one with no
// rectangle of its own (a pad's label) is in the world as well.
TEST_F(WindowTest, WidgetsInTheWorldShowWhereTheirObjectsAre) {
  frames(5);
  const int scenes = window.widgetsInWorld();  // the scene's own: pad labels, bars
  SceneObject* sign = engine.create("sign");
  sign->setPosition(player->position() + Vec3(3.f, 1.f, 2.f));
  sign->add<WorldCanvas>()->pixelsPerMetre = 100.f;
  sign->add<RectTransform>()->size = {80.f, 80.f};
  sign->add<Image>()->color = {1.f, 0.f, 1.f, 1.f};
  SceneObject* label = engine.create("label");
  label->setPosition(player->position() + Vec3(-3.f, 1.f, 2.f));
  label->add<Text>()->text = "$120";
  frames(2);
  const Pixels px = shot();
  EXPECT_EQ(window.widgetsInWorld(), scenes + 2);
  const auto at = window.project(sign->position());
  ASSERT_TRUE(at.has_value());
  const int here = countNear(px, *at, 30.f, magenta);
  int all = 0;
  for (int y = 0; y < px.height; ++y)
    for (int x = 0; x < px.width; ++x) all += magenta(px.at(x, y));
  EXPECT_GT(here, 200) << "nothing at " << at->x << "," << at->y;
  EXPECT_EQ(all, here) << "drawn elsewhere too";
  // 0.8 m across at this distance: as wide as the world's perspective makes it.
  const auto edge = window.project(sign->position() + Vec3(0.4f, 0.f, 0.f));
  ASSERT_TRUE(edge.has_value());
  const float half = edge->x - at->x;
  EXPECT_GT(countNear(px, *at + Vec2(half * 0.8f, 0.f), 3.f, magenta), 0);
  EXPECT_EQ(countNear(px, *at + Vec2(half * 1.3f, 0.f), 3.f, magenta), 0);
}

// A big label is drawn from a large size of the face, not a small one blown up: its edges
// stay one pixel soft.
TEST_F(WindowTest, LargeTextStaysSharp) {
  SceneObject* back = blackCanvas();
  SceneObject* o = engine.create("title", back);
  o->add<RectTransform>()->size = {1000.f, 400.f};
  Text* t = o->add<Text>();
  t->text = "HOME";
  t->fontSize = 300;  // about 84 window points in a 960 x 540 window
  frames(2);
  const Pixels px = shot();
  int solid = 0, soft = 0;
  const Vec2 mid = onScreen(window, *o);
  for (int y = int(mid.y) - 70; y < int(mid.y) + 70; ++y)
    for (int x = int(mid.x) - 140; x < int(mid.x) + 140; ++x) {
      const float v = px.at(x, y).g;
      if (v > 0.9f) ++solid;
      else if (v > 0.1f) ++soft;
    }
  ASSERT_GT(solid, 2000) << "no text";
  EXPECT_LT(float(soft) / float(solid + soft), 0.3f) << soft << " soft pixels to " << solid << " solid ones";
}

// A line too long for its box keeps clear of the box's sides: drawn smaller on one line, or
// on two where the text may break and the box is tall enough.
TEST_F(WindowTest, ALongLineKeepsAMarginInItsBox) {
  SceneObject* back = blackCanvas();
  SceneObject* o = engine.create("line", back);
  o->add<RectTransform>()->size = {1000.f, 130.f};
  Text* t = o->add<Text>();
  t->text = "Collect your cash, then hire a worker in the staff room";
  t->fontSize = 50;
  for (const int lines : {1, 2}) {
    SCOPED_TRACE(::testing::Message() << lines << " lines");
    t->maxLines = lines;
    frames(2);
    const Pixels px = shot();
    const Rect box = o->get<RectTransform>()->screenRect();
    const Canvas c = window.canvas();
    const Vec2 a = c.toWindow(box.min), b = c.toWindow(box.max);
    int left = int(b.x), right = int(a.x), top = int(a.y), bottom = int(b.y);
    for (int y = int(b.y); y < int(a.y); ++y)
      for (int x = int(a.x) - 4; x < int(b.x) + 4; ++x)
        if (px.at(x, y).g > 0.5f) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    ASSERT_LT(left, right) << "no text";
    const float margin = (b.x - a.x) * 0.02f;
    EXPECT_GT(float(left), a.x + margin) << "the first letter touches the box";
    EXPECT_LT(float(right), b.x - margin) << "the last letter touches the box";
    const float tall = float(bottom - top);
    if (lines == 2)
      EXPECT_GT(tall, (a.y - b.y) * 0.45f) << "not on two lines";
    else
      EXPECT_LT(tall, (a.y - b.y) * 0.45f) << "on two lines";
  }
}

// The joystick shows where the drag began and where the finger is; toasts show at the bottom.
TEST_F(WindowTest, TheJoystickAndToastsAreDrawn) {
  frames(3);
  const Vec2 from{300.f, 380.f};
  mouseMove(from);
  mouseButton(from, true);
  mouseMove(from + Vec2(40.f, 0.f));
  frames(2);
  ASSERT_TRUE(window.joystickActive());
  Pixels px = shot();
  auto white = [](Vec3 c) { return c.r > 0.85f && c.g > 0.85f && c.b > 0.85f; };
  EXPECT_GT(countNear(px, from + Vec2(40.f, 0.f), 14.f, white), 150) << "no knob under the pointer";
  mouseButton(from + Vec2(40.f, 0.f), false);
  frames(2);
  px = shot();
  EXPECT_LT(countNear(px, from + Vec2(40.f, 0.f), 14.f, white), 20) << "the knob stayed after the drag";

  engine.service<Toast>()->show("Sorry! No video is available right Now. Try Again Later");
  frames(20);
  px = shot();
  auto dark = [](Vec3 c) { return c.r < 0.25f && c.g < 0.25f && c.b < 0.3f; };
  const Canvas c = window.canvas();
  const ads::ScreenMetrics phone = adScreenOf(c);
  const Vec2 bottom = adScreenToWindow(c, {phone.width * 0.5f, phone.height - 110.f * phone.density});
  EXPECT_GT(bottom.y, 540.f * 0.75f);
  EXPECT_GT(countNear(px, bottom, 40.f, dark), 800) << "no toast at the bottom";
  for (int i = 0; i < 12; ++i) engine.frame(0.25f);  // three seconds
  frames(1);
  px = shot();
  EXPECT_LT(countNear(px, bottom, 40.f, dark), 100) << "the toast stayed";
}

// The carried goods in the panel the bag button opens: dragged to another slot, and off the
// grid, where one unit leaves the player's pile.
TEST_F(WindowTest, TheBagButtonOpensTheCarriedGoodsAndADragOffTheGridThrowsOneAway) {
  frames(3);
  Player* p = player->get<Player>();
  p->pickedObjType = p->previousPickedType = StackTpye::toys;
  p->pickedCapcity = 3;
  for (int i = 0; i < 3; ++i) p->pickedobjs[size_t(i)]->setActive(true);
  SceneObject* panel = engine.scene()->findByKey("inventoryPanel");
  ASSERT_NE(panel, nullptr);
  ASSERT_FALSE(panel->activeSelf()) << "closed at the start";
  auto click = [&](Vec2 at) {
    mouseMove(at);
    mouseButton(at, true);
    frames(1);
    mouseButton(at, false);
    frames(2);
  };
  click(onScreen(window, *engine.scene()->findByKey("bagButton")));
  ASSERT_TRUE(panel->activeSelf());
  auto* grid = panel->get<DisplayInventory>();
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->itemsDisplayed.size(), 8u);
  frames(1);
  SceneObject* first = grid->itemsDisplayed[0].first;
  EXPECT_EQ(first->getInChildren<Text>(true)->text, "3");
  EXPECT_EQ(first->children().front()->get<Image>()->sprite, "toy");

  auto drag = [&](Vec2 from, Vec2 to) {
    mouseMove(from);
    mouseButton(from, true);
    frames(1);
    mouseMove((from + to) * 0.5f);
    frames(1);
    mouseMove(to);
    frames(1);
    mouseButton(to, false);
    frames(2);
  };
  SceneObject* second = grid->itemsDisplayed[1].first;
  drag(onScreen(window, *first), onScreen(window, *second));
  EXPECT_EQ(grid->itemsDisplayed[1].second->amount, 3) << "moved to the second slot";
  EXPECT_EQ(grid->itemsDisplayed[0].second->ID, -1);
  drag(onScreen(window, *second), {20.f, 520.f});
  EXPECT_EQ(p->pickedCapcity, 2) << "one unit thrown away";
  EXPECT_FALSE(p->pickedobjs[2]->activeSelf());
  EXPECT_FALSE(window.joystickActive()) << "a drag in the panel does not walk";
  click(onScreen(window, *engine.scene()->findByKey("inventoryClose")));
  EXPECT_FALSE(panel->activeSelf());
}

// A phone held upright: the interface sits in the corners of the tall window and the view
// still frames the player.
TEST_F(WindowTest, APortraitWindowKeepsTheInterfaceInItsCornersAndThePlayerInView) {
  window.close();
  ASSERT_TRUE(succeeded(window.open({540, 960, false, false, "portrait"})));
  frames(5);
  const Pixels px = shot();
  ASSERT_EQ(px.width, 540);
  auto gold = [](Vec3 c) { return c.r > 0.85f && c.g > 0.6f && c.g < 0.85f && c.b < 0.3f; };
  const Vec2 coin = onScreen(window, *engine.scene()->findByKey("coin"));
  EXPECT_GT(coin.x, 540.f * 0.55f);
  EXPECT_LT(coin.y, 960.f * 0.1f);
  EXPECT_GT(countNear(px, coin, 20.f, gold), 200) << "no coin at the top right";
  const auto at = window.project(player->position() + Vec3(0.f, 0.8f, 0.f));
  ASSERT_TRUE(at.has_value());
  EXPECT_GT(countNear(px, *at, 60.f, playerBlue), 40) << "no player in the middle";
}

// The executable's window run: the autopilot plays in it, and closing it ends the run cleanly
// with the state dump written as after a timed run.
TEST(WindowRun, ClosingTheWindowEndsTheRunAndDumpsTheState) {
  ASSERT_EQ(VirtualDisplay::error, "");
  const std::string dir = (std::filesystem::temp_directory_path() / ("sf-render-run-" + std::to_string(::getpid()))).string();
  sf::test::removeFolder(dir);
  RunOptions o;
  o.autopilot = true;
  o.scene = "Gameplay";
  o.dataDir = dir + "/data";
  o.dumpState = dir + "/state.json";
  o.seed = 4;
  o.seconds = 900;  // a run that fell back to headless would play all of it
  std::atomic<bool> done{false};
  std::thread closer([&] {
    // Close once the window is up and has drawn for a moment, as a person would.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    while (!done) {
      SDL_Event e{};
      e.type = SDL_QUIT;
      if (SDL_PushEvent(&e) == 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  const auto t0 = std::chrono::steady_clock::now();
  const int code = runGame(o);
  done = true;
  closer.join();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(code, 0);
  EXPECT_LT(wall, 60.0) << "the run did not end when its window closed";
  std::ifstream in(o.dumpState);
  ASSERT_TRUE(in) << "no state dump";
  const std::string dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(dump.find("\"player\""), std::string::npos);
  // Real time in a window: the run stopped at about the moment it was closed.
  std::ifstream logFile(o.dataDir + "/shopfloor.log");
  const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
  const size_t at = log.find("stopped after ");
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_LT(std::stod(log.substr(at + 14)), 60.0) << "the run went on headless instead of in its window";
  sf::test::removeFolder(dir);
}

TEST(WindowWithoutDisplay, SaysWhyAndLeavesNothingOpen) {
  LogCapture quiet;
  const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  Engine engine;
  Window window(engine);
  const std::string why = window.open().error().message();
  EXPECT_NE(why.find("no display"), std::string::npos) << why;
  EXPECT_FALSE(window.isOpen());
  EXPECT_FALSE(window.pollEvents());
  window.draw();  // harmless when closed
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new VirtualDisplay);
  return RUN_ALL_TESTS();
}
