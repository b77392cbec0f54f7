/*
 * Drives number, slider and object tweens by stepping the engine's time in frames of 1/60 s, and
 * checks the values on the way and at the end. A test builds its scene, starts it, begins a tween
 * and then calls frame() or runFor(). Values on the way are mostly held to ranges, since they
 * depend on easing or scrambling, while end values must match exactly.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/ui/tween.h"
#include "platform/ui/widgets.h"

using namespace sf;

namespace {
constexpr float kDt = 1.f / 60.f;

// True for an empty string, which the caller rules out by its size check. The cast is needed
// because isdigit is undefined for negative char values.
bool allDigits(const std::string& s) {
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}
}  // namespace

TEST(NumberTextTween, ScramblesOnTheWayAndEndsExact) {
  Engine engine;
  Scene& s = engine.beginScene("t");
  auto* label = s.create("coins")->add<Text>();
  label->text = "2500";
  engine.startScene();
  engine.random().setSeed(42);
  // Draws the first number of seed 42 and then seeds again. The draw at the end of the tween gives
  // the same number only if the tween took none from this generator.
  const uint64_t before = engine.random().next();
  engine.random().setSeed(42);

  tweenNumberText(*label, 2500, 127500, 2.f);
  std::set<std::string> texts;
  const std::string goal = "127500";
  // 119 frames are 1.983 s, one frame short of the 2 s duration, so the loop sees only the running
  // tween.
  for (int i = 0; i < 119; ++i) {
    engine.frame(kDt);
    const std::string& t = label->text;
    texts.insert(t);
    ASSERT_TRUE(allDigits(t)) << t;
    // 2500 has four digits and 127500 has six, and the text stays within those lengths.
    ASSERT_GE(t.size(), 4u);
    ASSERT_LE(t.size(), 6u);
    // The new number shows from the left as time goes on.
    const double p = engine.now() / 2.0;
    // At p = 0.5 this is 6 * 0.5 = 3, so the text must already begin with "127". In the last frame
    // p is 0.992 and five digits are fixed.
    const size_t shown = size_t(goal.size() * p);
    ASSERT_EQ(t.substr(0, shown), goal.substr(0, shown)) << t << " at " << p;
  }
  EXPECT_GT(texts.size(), 30u) << "the digits keep scrambling";
  engine.runFor(0.1, kDt);
  EXPECT_EQ(label->text, goal);
  engine.runFor(1.0, kDt);
  EXPECT_EQ(label->text, goal) << "stays put once done";
  EXPECT_EQ(engine.random().next(), before) << "the game's random numbers are untouched";

  // A new tween on the same label replaces the running one; negative numbers end exact too.
  tweenNumberText(*label, 127500, 5, 1.f);
  // Stops halfway, so the next call meets a tween that is still running. It must take over that
  // component, as the count of one below shows.
  engine.runFor(0.5, kDt);
  tweenNumberText(*label, 5, -250, 1.f);
  engine.runFor(1.1, kDt);
  EXPECT_EQ(label->text, "-250");
  EXPECT_EQ(label->object().getAll<NumberTextTween>().size(), 1u);

  // Without scrambling the value itself runs.
  Random seed(1);
  // textAt() takes its progress and generator as arguments, so it can be checked without an
  // engine. At full progress the exact number comes out even with scrambling on.
  EXPECT_EQ(NumberTextTween::textAt(0, 100, 0.5f, false, seed), "50");
  EXPECT_EQ(NumberTextTween::textAt(0, 100, 1.f, true, seed), "100");
}

// A run repeats whatever ran before it in the process: the scrambled digits too.
TEST(NumberTextTween, ScramblesTheSameInEveryEngine) {
  auto run = [] {
    Engine engine;
    Scene& s = engine.beginScene("t");
    auto* label = s.create("coins")->add<Text>();
    engine.startScene();
    std::vector<std::string> seen;
    // 30 frames are half of the 1 s duration, so the second round replaces a tween in progress and
    // starts again from 100.
    for (int t = 0; t < 2; ++t) {
      tweenNumberText(*label, 100, 987654, 1.f);
      for (int i = 0; i < 30; ++i) {
        engine.frame(kDt);
        seen.push_back(label->text);
      }
    }
    return seen;
  };
  const std::vector<std::string> first = run();
  EXPECT_EQ(run(), first);
  // Both halves run the same numbers over the same frames, so only the scrambled digits can tell
  // them apart.
  EXPECT_NE(std::vector<std::string>(first.begin(), first.begin() + 30),
            std::vector<std::string>(first.begin() + 30, first.end()))
      << "each run of a tween scrambles its own way";
}

TEST(SliderTween, WholeStepsToAnExactEnd) {
  Engine engine;
  Scene& s = engine.beginScene("t");
  auto* bar = s.create("bar")->add<Slider>();
  bar->maxValue = 100.f;
  // Differs from the tween's start, so the jump to 0 can be seen before any frame has run.
  bar->value = 37.f;
  std::vector<float> events;
  bar->onValueChanged.add([&](float v) { events.push_back(v); });
  engine.startScene();

  tweenSlider(*bar, 0.f, bar->maxValue, 2.f);
  EXPECT_EQ(bar->value, 0.f) << "starts from the given value at once";
  float last = 0.f;
  for (int i = 0; i < 60; ++i) {
    engine.frame(kDt);
    // Whole values are expected although the test never sets wholeNumbers on the slider.
    ASSERT_EQ(bar->value, std::round(bar->value));
    ASSERT_GE(bar->value, last);
    last = bar->value;
  }
  // 60 frames are 1 s of the 2 s, half the way from 0 to 100.
  EXPECT_NEAR(bar->value, 50.f, 1.f) << "rises evenly";
  engine.runFor(1.1, kDt);
  EXPECT_EQ(bar->value, 100.f);
  EXPECT_EQ(events.back(), 100.f);
  for (float v : events) EXPECT_EQ(v, std::round(v));
}

TEST(ObjectTween, MovesAfterItsDelayAndEndsExact) {
  Engine engine;
  Scene& s = engine.beginScene("t");
  SceneObject* wall = s.create("wall");
  wall->setLocalPosition({1.f, 2.f, 3.f});
  auto* tw = wall->add<ObjectTween>();
  tw->from = {1.f, 2.f, 3.f};
  tw->to = {1.f, -1.f, 3.f};
  tw->duration = 0.5f;
  tw->delay = 0.25f;
  tw->ease = Ease::outBack;
  int done = 0;
  tw->onComplete.add([&] { ++done; });
  SceneObject* panel = s.create("panel");
  // Starts inactive, so that switching it on later is what sets off playOnActivation.
  panel->setActive(false);
  auto* group = panel->add<PanelGroup>();
  auto* fade = panel->add<ObjectTween>();
  fade->kind = TweenKind::fade;
  // A fade takes its alpha from a vector, and here all three parts are equal.
  fade->from = Vec3(1.f);
  fade->to = Vec3(0.f);
  fade->duration = 0.3f;
  fade->playOnActivation = true;
  engine.startScene();

  engine.runFor(0.5, kDt);
  EXPECT_FALSE(tw->running()) << "waits for play()";
  tw->play();
  // 0.2 s lies inside the 0.25 s delay. The next 0.2 s reaches 0.15 s into the movement, and the
  // 0.5 s after that passes its end at 0.75 s.
  engine.runFor(0.2, kDt);
  EXPECT_EQ(wall->localPosition(), Vec3(1.f, 2.f, 3.f)) << "still in its delay";
  engine.runFor(0.2, kDt);
  EXPECT_LT(wall->localPosition().y, 2.f);
  engine.runFor(0.5, kDt);
  // outBack overshoots its goal before settling, so exact equality shows that the tween finishes
  // on the target itself.
  EXPECT_EQ(wall->localPosition(), Vec3(1.f, -1.f, 3.f));
  EXPECT_EQ(done, 1);
  EXPECT_EQ(tw->progress(), 1.f);

  panel->setActive(true);
  // Half of the 0.3 s fade, so alpha must lie strictly between its ends.
  engine.runFor(0.15, kDt);
  EXPECT_GT(group->alpha, 0.f);
  EXPECT_LT(group->alpha, 1.f);
  engine.runFor(0.3, kDt);
  EXPECT_EQ(group->alpha, 0.f);
}
