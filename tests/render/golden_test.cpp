// Fixed views of the game drawn in a window under a virtual display and held against reference
// pictures with a tolerance: a change to how the game looks shows here. When the look changes
// on purpose, scripts/update-golden.sh draws the references again (review them before
// committing).
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "tests/support/status.h"
#include "app/runner.h"
#include "autopilot/autopilot.h"
#include "checkout/cash_counter.h"
#include "carriers/player.h"
#include "platform/ads/simulated.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/render/window.h"
#include "progression/player_upgrade_manager.h"
#include "progression/upgrade_manager.h"
#include "state/game_manager.h"
#include "state/records/records.h"
#include "tests/render/display_environment.h"

using namespace sf;

namespace {

struct Picture {
  std::vector<unsigned char> rgba;
  int width = 0, height = 0;
};

// How far a picture is from its reference: the share of pixels whose colour differs by more
// than a small step in some channel, and the mean difference over every channel.
struct Difference {
  double differing = 1.0;
  double mean = 255.0;
};

Difference compare(const Picture& a, const Picture& b) {
  Difference d;
  if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) return d;
  size_t off = 0;
  double sum = 0;
  const size_t n = size_t(a.width) * size_t(a.height);
  for (size_t i = 0; i < n; ++i) {
    int most = 0;
    for (int c = 0; c < 3; ++c) {
      const int diff = std::abs(int(a.rgba[i * 4 + size_t(c)]) - int(b.rgba[i * 4 + size_t(c)]));
      most = std::max(most, diff);
      sum += diff;
    }
    if (most > 40) ++off;
  }
  d.differing = double(off) / double(n);
  d.mean = sum / double(n * 3);
  return d;
}

bool readPng(const std::string& path, Picture& out) {
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!px) return false;
  out.rgba.assign(px, px + size_t(w) * size_t(h) * 4);
  out.width = w;
  out.height = h;
  stbi_image_free(px);
  return true;
}

// A phone held sideways and upright.
constexpr Vec2 kLandscape{640, 360}, kPortrait{360, 640};

struct Golden : PlayScene {
  void SetUp() override {
    // The ads on, as a player has them, every request filled so the pictures hold still (unless
    // a fixture below plays them otherwise).
    if (adsSettings == PlayScene::kNoAds) adsSettings = "force=fill";
    load("golden", 11, LocalTime::parse("2027-03-01T10:00"));
    sdk = engine.service<ads::SimulatedAds>();
    for (int i = 0; i < 600 && !sdk->form() && sdk->banners().empty(); ++i) engine.frame(1.f / 60);
    if (sdk->form()) sdk->answerForm(ads::FormAnswer::consent);
    for (int i = 0; i < 600 && sdk->banners().empty(); ++i) engine.frame(1.f / 60);
    ASSERT_FALSE(sdk->banners().empty()) << "no banner";
  }
  // Opens the window once the game has got where the view should show it.
  void open(Vec2 size = kLandscape) {
    window.close();
    ASSERT_TRUE(succeeded(window.open({int(size.x), int(size.y), false, false, "golden"})));
    SDL_WarpMouseGlobal(0, 0);  // no widget under the pointer
    draw(30);
  }
  void draw(int n) {
    for (int i = 0; i < n; ++i) {
      window.pollEvents();
      engine.frame(1.f / 60);
      window.draw();
    }
  }
  void matches(const std::string& name) {
    Picture got;
    window.render();
    got.rgba = window.readPixels(got.width, got.height);
    window.present();
    ASSERT_EQ(got.width, int(window.canvas().windowWidth));
    const std::string ref = std::string(SHOPFLOOR_GOLDEN_DIR) + "/" + name + ".png";
    if (std::getenv("SHOPFLOOR_GOLDEN_UPDATE")) {
      ASSERT_TRUE(stbi_write_png(ref.c_str(), got.width, got.height, 4, got.rgba.data(), got.width * 4)) << ref;
      return;
    }
    Picture want;
    ASSERT_TRUE(readPng(ref, want)) << "no reference " << ref << " (scripts/update-golden.sh draws it)";
    const Difference d = compare(got, want);
    if (d.differing > 0.02 || d.mean > 4.0) {
      const std::string actual = (std::filesystem::temp_directory_path() / ("golden-" + name + "-actual.png")).string();
      stbi_write_png(actual.c_str(), got.width, got.height, 4, got.rgba.data(), got.width * 4);
      ADD_FAILURE() << name << " differs from its reference: " << d.differing * 100 << "% of the pixels, mean "
                    << d.mean << " a channel; drawn now: " << actual;
    }
  }
  // Both ways round, named after the orientation.
  void matchesBothWays(const std::string& name) {
    for (const auto& [size, way] : {std::pair{kLandscape, "landscape"}, std::pair{kPortrait, "portrait"}}) {
      open(size);
      matches(name + "_" + way);
    }
  }
  ads::SimulatedAds* sdk = nullptr;
};

// A new game: the banner at the bottom and the tutorial's line above it, the toy crate to walk
// to in sight.
TEST_F(Golden, TheMallAtStart) { matchesBothWays("mall_at_start"); }

// The autopilot has stocked the shelves and customers queue; the player bills at the toys counter.
TEST_F(Golden, ABusyCounter) {
  {
    LogCapture quiet;
    Autopilot pilot(engine);
    pilot.attach();
    engine.runFor(75.0);
    // Until a queue has formed at the counter, so the picture is of a busy one.
    auto* counter = engine.scene()->findByKey("mall.left.counter")->get<CashCounter>();
    ASSERT_NE(counter, nullptr);
    for (double until = engine.now() + 240; counter->cust.size() < 3 && engine.now() < until;) engine.frame(1.f / 60);
    ASSERT_GE(counter->cust.size(), 3u) << "no queue formed at the counter";
  }
  SceneObject* area = engine.scene()->findByKey("mall.left.counter.area");
  ASSERT_NE(area, nullptr);
  player->setPosition(area->position());
  engine.runFor(1.5);
  matchesBothWays("busy_counter");
}

// The player by the south wall: it and the entrance turn see-through.
TEST_F(Golden, ASeeThroughWall) {
  player->setPosition({-6.f, 0.f, -11.2f});
  engine.runFor(1.5);
  open();
  matches("see_through_wall");
}

// The staff room's panel over the game, both tabs: every row in one layout, its level as pips
// and "L/4", what the next level changes, and the price beside the video's button; prices the
// wallet does not pay in grey, the chosen tab marked. At levels 0, 3 and 4, with a wallet short
// of every price and one that pays them all; upright, and the two tabs sideways.
TEST_F(Golden, TheStaffPanelsTabs) {
  auto* station = engine.scene()->findByKey("mall.station")->get<UpgradeManager>();
  ASSERT_NE(station, nullptr);
  PlayerUpgradeManager* players = PlayerUpgradeManager::instance;
  ASSERT_NE(players, nullptr);
  player->setPosition(station->object().position());
  engine.runFor(1.5);
  ASSERT_TRUE(engine.scene()->findByKey("upgradePanel")->activeInHierarchy());
  GameManager* gm = GameManager::instance;
  auto levels = [&](int l) {
    for (size_t i = 0; i < station->workers.size(); ++i) {
      Info& in = *station->workers[i].info;
      in.isAvailaible = l > 0 || i % 2 == 0;  // at level 0 half are still to hire
      in.currentSpeedLevel = in.currentCapacityLevel = l;
    }
    Info& you = *players->player[0].info;
    you.currentSpeedLevel = you.currentCapacityLevel = l;
    station->WorkerUnlocked(true);
  };
  auto wallet = [&](bool full) {
    const int want = full ? 1000000 : 100;
    if (gm->playerCoins < want) gm->AddPlayerCash(want - gm->playerCoins);
    if (gm->playerCoins > want) gm->RemovePlayerCash(gm->playerCoins - want);
    engine.runFor(1.5);  // the wallet's label counts its way there
  };
  auto tab = [&](bool you) {
    ASSERT_TRUE((you ? gm->playerUpgradeBtn : gm->customerUpgradeBtn)->click());
    engine.runFor(0.3);
  };
  auto shoot = [&](bool you, const std::string& name) {
    tab(you);
    if (!you) station->OnPlayerEnter();  // the staff rows as a visit finds them
    draw(4);
    matches(std::string("staff_panel_") + (you ? "you" : "staff") + name);
  };
  // Levels only rise, as in play: a max button once shown stays.
  for (const int l : {0, 3, 4}) {
    levels(l);
    open(kPortrait);
    for (const bool full : {false, true}) {
      wallet(full);
      for (const bool you : {false, true}) shoot(you, "_level" + std::to_string(l) + (full ? "_full" : "_short"));
    }
    if (l != 3) continue;
    wallet(false);
    open(kLandscape);
    for (const bool you : {false, true}) shoot(you, "_landscape");
  }
}

// The carried-goods panel open over the game, with goods in it.
TEST_F(Golden, TheCarriedGoodsPanel) {
  Player* p = player->get<Player>();
  p->pickedObjType = p->previousPickedType = StackTpye::toys;
  p->pickedCapcity = 4;
  for (int i = 0; i < 4; ++i) p->pickedobjs[size_t(i)]->setActive(true);
  p->MaterialPickedObjects(StackTpye::toys);
  engine.scene()->findByKey("inventoryPanel")->setActive(true);
  engine.runFor(0.5);
  open();
  matches("carried_goods_panel");
}

// Played with the ads on: no consent to ask for and no latency, so the banner is up before a
// picture is taken, in landscape and held upright.
struct GoldenAds : Golden, ::testing::WithParamInterface<bool> {
  void SetUp() override {
    adsSettings = "region=other,latency=0";
    Golden::SetUp();
    GameManager::instance->AddPlayerCash(5000);
  }
  bool portrait() const { return GetParam(); }
  void openWithBanner() {
    open(portrait() ? kPortrait : kLandscape);
    const auto* sdk = engine.service<ads::SimulatedAds>();
    ASSERT_NE(sdk, nullptr);
    for (int i = 0; i < 300 && sdk->banners().empty(); ++i) draw(1);
    ASSERT_FALSE(sdk->banners().empty()) << "no banner came";
  }
  std::string named(const std::string& what) const { return what + (portrait() ? "_portrait" : "_landscape"); }
};

// A pad being paid: its bar filling, its label saying what is left, what it takes rising over it
// and the player's stream of bills.
TEST_P(GoldenAds, APadBeingPaid) {
  SceneObject* pad = engine.scene()->findByKey("mall.left.pad2");
  ASSERT_NE(pad, nullptr);
  player->setPosition(pad->position());
  engine.runFor(0.8);
  openWithBanner();
  ASSERT_TRUE(pad->activeSelf()) << "paid in full before the picture";
  matches(named("pad_paid"));
}

// A pad just opened: its burst of confetti in the air over it.
TEST_P(GoldenAds, APadsBurst) {
  SceneObject* pad = engine.scene()->findByKey("mall.counterPad");
  ASSERT_NE(pad, nullptr);
  player->setPosition(pad->position());
  for (double until = engine.now() + 20; pad->activeSelf() && engine.now() < until;) engine.frame(1.f / 60);
  ASSERT_FALSE(pad->activeSelf()) << "not opened";
  openWithBanner();
  matches(named("pad_burst"));
}

INSTANTIATE_TEST_SUITE_P(Held, GoldenAds, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Portrait" : "Landscape"; });

TEST(GoldenCompare, ToleratesSmallDifferencesAndCatchesChanges) {
  Picture a{std::vector<unsigned char>(100 * 100 * 4, 128), 100, 100};
  Picture b = a;
  for (size_t i = 0; i < b.rgba.size(); i += 4) b.rgba[i] = 131;  // a slightly other driver
  EXPECT_LT(compare(a, b).differing, 0.001);
  EXPECT_LT(compare(a, b).mean, 1.5);
  for (size_t i = 0; i < 100 * 10 * 4; i += 4) b.rgba[i] = 255;  // a band that changed
  EXPECT_GT(compare(a, b).differing, 0.05);
  Picture c{std::vector<unsigned char>(50 * 100 * 4, 128), 50, 100};
  EXPECT_EQ(compare(a, c).differing, 1.0) << "another size is another picture";
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new VirtualDisplay);
  return RUN_ALL_TESTS();
}
