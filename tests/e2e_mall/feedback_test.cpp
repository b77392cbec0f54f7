// What the shipped play scene shows and plays when cash moves and things open: the amounts
// rising from collected piles and from the pads that take cash, the bills flying to the wallet,
// the bursts and sounds of a pad, a shop and the tutorial opening.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/runner.h"
#include "carriers/player.h"
#include "checkout/cash_stack.h"
#include "frontend/audio_manager.h"
#include "platform/engine/engine.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/services/audio.h"
#include "platform/services/follow_camera.h"
#include "platform/services/particles.h"
#include "platform/ui/popups.h"
#include "progression/cash_man.h"
#include "progression/onner_objects.h"
#include "progression/tutorial_manager.h"
#include "state/feedback.h"
#include "state/game_manager.h"
#include "tests/support/fixture.h"
#include "tests/support/status.h"

using namespace sf;

namespace {

struct Feedback : ::testing::Test {
  std::string dir = (std::filesystem::temp_directory_path() / ("sf-feedback-" + std::to_string(::getpid()))).string();
  LogCapture quiet;
  Engine e;
  Popups* popups = nullptr;
  FeedbackEffects* fx = nullptr;
  int seen = 0;
  std::vector<std::string> risen;  // every text that rose, in order

  void SetUp() override {
    sf::test::removeFolder(dir);
    ASSERT_TRUE(succeeded(setUpGame(e, {SHOPFLOOR_ASSETS, dir})));
    ASSERT_TRUE(succeeded(e.loadScene("Gameplay")));
    popups = e.service<Popups>();
    fx = feedback::instance();
    ASSERT_TRUE(popups && fx);
  }
  void TearDown() override { sf::test::removeFolder(dir); }
  GameManager& gm() { return *GameManager::instance; }
  SceneObject& player() { return Player::instance->object(); }
  SceneObject* obj(const char* key) { return e.scene()->findByKey(key); }
  // Runs frames, noting every text as it rises.
  void run(double seconds) {
    for (const double until = e.now() + seconds; e.now() < until;) {
      e.frame(1.f / 60);
      const auto& texts = popups->texts();
      const int fresh = popups->textsShown() - seen;
      for (int i = std::max(0, int(texts.size()) - fresh); i < int(texts.size()); ++i) risen.push_back(texts[size_t(i)].text);
      seen = popups->textsShown();
    }
  }
  int sumOf(char sign) const {
    int sum = 0;
    for (const std::string& t : risen) {
      if (t.empty() || t[0] != sign) continue;
      std::string digits;
      for (char c : t) if (c >= '0' && c <= '9') digits += c;
      sum += std::stoi(digits);
    }
    return sum;
  }
  bool played(const char* clip) {
    const AudioSource* own = AudioManager::instance ? AudioManager::instance->gameSource() : nullptr;
    if (!own) return false;
    for (const AudioSource::Voice& v : own->voices())
      if (v.clip == clip) return true;
    return false;
  }
};

// Each piece collected rises as "+250" where it lay and sends a bill flying to the wallet's coin.
TEST_F(Feedback, CollectedCashRisesAndFliesToTheWallet) {
  auto* stack = obj("mall.left.cash")->get<CashStack>();
  ASSERT_NE(stack, nullptr);
  stack->AddCash(3);
  ASSERT_EQ(stack->currentCash, 3);
  const int wallet = gm().playerCoins;
  const int flights = popups->flightsShown();
  player().setPosition(stack->object().position());
  run(1.0);
  EXPECT_EQ(gm().playerCoins, wallet + 750);
  EXPECT_EQ(risen, (std::vector<std::string>{"+250", "+250", "+250"}));
  EXPECT_EQ(popups->flightsShown(), flights + 3);
  run(1.0);
  EXPECT_TRUE(popups->flights().empty()) << "arrived";
}

// What a pad takes rises over it as a few numbers ("-1,000" style) that add up to what the
// wallet lost; opening it bursts there with its sound, and a shop's pad bursts in the shop too.
TEST_F(Feedback, PadsShowWhatTheyTakeAndBurstOpen) {
  gm().earnCash(100000, Income::other);
  run(0.1);
  struct Case {
    const char* pad;
    const char* clip;
    const char* shop;  // a room pad's shop, else null
  } cases[] = {{"mall.left.pad2", "unlockStack", nullptr},
               {"mall.counterPad", "unlockCounter", nullptr},
               {"padClothes", "unlockRoom", "clothes"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pad);
    SceneObject* pad = obj(c.pad);
    ASSERT_NE(pad, nullptr);
    ASSERT_TRUE(pad->activeInHierarchy());
    risen.clear();
    const int wallet = gm().playerCoins;
    const Vec3 at = pad->position();
    player().setPosition(at);
    for (int i = 0; i < 60 * 20 && pad->activeSelf(); ++i) run(1.f / 60);
    ASSERT_FALSE(pad->activeSelf()) << "not opened";
    EXPECT_TRUE(fx->padBurst->isPlaying());
    EXPECT_LT(glm::distance(fx->padBurst->object().position(), at), 0.01f);
    EXPECT_TRUE(played(c.clip));
    if (c.shop) {
      EXPECT_TRUE(fx->shopBurst->isPlaying());
      EXPECT_LT(glm::distance(fx->shopBurst->object().position(), obj(c.shop)->position()), 0.01f);
    }
    run(2.5);  // the pad draws the player to its place for 2 seconds
    player().setPosition({0.f, 0.f, -60.f});
    run(0.5);
    EXPECT_GE(risen.size(), 2u) << "one number a moment, not one a frame";
    EXPECT_LT(risen.size(), 30u);
    EXPECT_EQ(sumOf('-'), wallet - gm().playerCoins);
    EXPECT_EQ(sumOf('+'), 0);
  }
  bool thousands = false;
  for (const std::string& t : risen) thousands = thousands || t.find(',') != std::string::npos;
  EXPECT_TRUE(thousands) << "large amounts are written with their thousands apart";
}

// The tutorial's end bursts where its completion view looks, with its sound; the courier's gift
// rises over him and flies to the wallet.
TEST_F(Feedback, TheTutorialsEndAndTheCouriersGiftAreMarked) {
  auto* tutorial = TutorialManager::instance;
  ASSERT_NE(tutorial, nullptr);
  tutorial->currentTutroialno = int(tutorial->tutorials.size());
  tutorial->TutorialComp();
  run(3.2);
  EXPECT_TRUE(fx->tutorialBurst->isPlaying());
  const FollowCamera* view = tutorial->PizaTutCompleteCam->get<FollowCamera>();
  ASSERT_TRUE(view && view->lookAt);
  EXPECT_LT(glm::distance(fx->tutorialBurst->object().position(), view->lookAt->position()), 0.01f);
  EXPECT_TRUE(played("tutorialDone"));

  CashMan* courier = gm().cashMan->get<CashMan>();
  gm().cashMan->setActive(true);
  run(0.5);
  risen.clear();
  const int flights = popups->flightsShown();
  courier->GiveReward();
  run(0.1);
  EXPECT_EQ(risen, (std::vector<std::string>{"+" + formatN0(courier->maxCashGive)}));
  EXPECT_EQ(popups->flightsShown(), flights + 1);
  EXPECT_TRUE(played("reward"));
}

}  // namespace
