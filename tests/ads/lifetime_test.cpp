// The reward event outlives the scenes of its listeners: a listener whose owner went with a
// scene load is never called. Built a second time under the address sanitizer, where a call
// into the freed owner would stop the test.
#include <gtest/gtest.h>

#include "fixture.h"
#include "tests/support/status.h"

using namespace sf;
using namespace sf::test;

namespace {

// A feature of a scene that counts the grants it hears in a field of its own.
class GrantCounter : public Component {
  SF_COMPONENT(GrantCounter)
 public:
  int* also = nullptr;
  int heard = 0;
  void onCreated() override {
    MobileAdsManager::Instance()->onRewardedAdComplete.add(*this, [this] {
      ++heard;
      if (also) ++*also;
    });
  }
};

void watchOne(AdsGame& g) {
  g.manager->ShowRewardedAd();
  ASSERT_TRUE(g.untilOnScreen());
  g.wait(g.sdk->settings().videoLength + 0.1);
  g.closeAd();
  g.wait(1.1);
}

}  // namespace

TEST(RewardListeners, AListenerGoneWithItsSceneIsNeverCalled) {
  AdsGame g;
  int oldScene = 0, newScene = 0;
  g.start({}, [&](Scene& s) { s.create("courier")->add<GrantCounter>()->also = &oldScene; });
  g.wait(3);
  watchOne(g);
  ASSERT_EQ(oldScene, 1);
  g.plainScene("Next", [&](Scene& s) { s.create("pad")->add<GrantCounter>()->also = &newScene; });
  ASSERT_TRUE(succeeded(g.engine.loadScene("Next")));
  ASSERT_EQ(MobileAdsManager::Instance(), g.manager) << "the manager came along";
  EXPECT_EQ(g.manager->onRewardedAdComplete.size(), 1u);
  watchOne(g);
  EXPECT_EQ(oldScene, 1) << "the old scene's listener was called";
  EXPECT_EQ(newScene, 1);
  // Its owner destroyed in the middle of a run, the listener goes with it too.
  g.engine.destroy(g.engine.scene()->find("pad"));
  watchOne(g);
  EXPECT_EQ(newScene, 1);
  EXPECT_EQ(g.log.count("Rewarded ad granted a reward: 1 Reward"), 3);
}
