/*
 * Checks UI widgets on small scenes built in code, with no window or input: each test creates its
 * objects, starts the scene, then calls the widgets directly and reads back their state. Buttons,
 * sliders and rectangles are checked straight after each call, while tab marks are checked after
 * an engine frame. Parent objects matter throughout, since a panel can block clicks, shift a
 * rectangle or fade what is under it.
 */
#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/ui/tab_mark.h"
#include "platform/ui/widgets.h"

using namespace sf;

TEST(Button, ClicksOnlyWhenInteractableAndActive) {
  Engine engine;
  Scene& s = engine.beginScene("t");
  SceneObject* panel = s.create("panel");
  auto* group = panel->add<PanelGroup>();
  auto* button = s.create("buy", panel)->add<Button>();
  int clicks = 0;
  button->onClick.add([&] { ++clicks; });
  engine.startScene();

  EXPECT_TRUE(button->click());
  button->interactable = false;
  EXPECT_FALSE(button->click());
  button->interactable = true;
  group->interactable = false;
  EXPECT_FALSE(button->click()) << "a panel that is not interactable holds its buttons";
  group->interactable = true;
  panel->setActive(false);
  EXPECT_FALSE(button->click());
  panel->setActive(true);
  button->setEnabled(false);
  EXPECT_FALSE(button->click());
  button->setEnabled(true);
  // Only the first click counted: the four refused ones returned false and ran no listener.
  EXPECT_EQ(clicks, 1);

  // A handler that rebinds the button it is on does not break the click in progress.
  button->onClick.add([&] { button->removeAllListeners(); });
  button->onClick.add([&] { ++clicks; });
  EXPECT_TRUE(button->click());
  // From 1 to 3: both counters ran, even the one added after the listener that clears the list, so
  // a click under way still reaches the listeners it started with.
  EXPECT_EQ(clicks, 3);
  EXPECT_TRUE(button->onClick.empty());
}

TEST(Slider, ClampsRoundsAndNotifiesOnChange) {
  Engine engine;
  Scene& s = engine.beginScene("t");
  auto* bar = s.create("bar")->add<Slider>();
  bar->maxValue = 100.f;
  bar->wholeNumbers = true;
  std::vector<float> seen;
  bar->onValueChanged.add([&](float v) { seen.push_back(v); });
  engine.startScene();

  bar->setValue(56.4f);
  bar->setValue(56.2f);  // same whole number: no event
  bar->setValue(112.f);
  bar->setValue(-3.f);
  bar->setValue(std::numeric_limits<float>::quiet_NaN());
  // 56.4 rounds to 56, 112 is held to the maximum of 100 and -3 to 0; NaN adds no event.
  EXPECT_EQ(seen, (std::vector<float>{56.f, 100.f, 0.f}));
  bar->setValueWithoutNotify(30.f);
  EXPECT_EQ(bar->value, 30.f);
  EXPECT_FLOAT_EQ(bar->normalizedValue(), 0.3f);
  EXPECT_EQ(seen.size(), 3u);
}

TEST(RectTransform, WidthAndScreenRectFollowTheParents) {
  Engine engine;
  Scene& s = engine.beginScene("t");
  SceneObject* canvas = s.create("canvas");
  canvas->setLocalPosition({100.f, 50.f, 0.f});
  auto* bar = s.create("bar", canvas)->add<RectTransform>();
  bar->pivot = {0.f, 0.5f};
  bar->size = {0.f, 20.f};
  bar->setAnchoredPosition({10.f, 0.f});
  engine.startScene();
  bar->setWidth(0.5f * 112.f);
  const Rect r = bar->screenRect();
  // The pivot lands at 100 + 10 = 110 across and 50 up. With the pivot on the left edge at half
  // height, the 56 by 20 bar spans 110 to 166 and 40 to 60.
  EXPECT_EQ(r.min, Vec2(110.f, 40.f));
  EXPECT_EQ(r.max, Vec2(166.f, 60.f));
  EXPECT_EQ(bar->anchoredPosition(), Vec2(10.f, 0.f));

  auto* img = bar->object().add<Image>();
  img->setFillAmount(1.5f);
  EXPECT_EQ(img->fillAmount, 1.f);
  canvas->add<PanelGroup>()->alpha = 0.5f;
  bar->object().add<PanelGroup>()->alpha = 0.5f;
  // Alphas multiply up the parents: 0.5 on the bar times 0.5 on the canvas.
  EXPECT_FLOAT_EQ(PanelGroup::effectiveAlpha(bar->object()), 0.25f);
}

TEST(TabMark, ATabLooksChosenWhileOneOfItsPagesShows) {
  Engine engine;
  Scene& s = engine.beginScene("t");
  SceneObject* staffPage = s.create("staff");
  SceneObject* shopPage = s.create("shop");
  SceneObject* youPage = s.create("you");
  auto tab = [&](const char* name, std::vector<SceneObject*> pages) {
    SceneObject* o = s.create(name);
    o->add<Image>();
    auto* t = o->add<TabMark>();
    for (SceneObject* p : pages) t->pages.push_back(p);
    t->mark = s.create(std::string(name) + "Mark", o);
    return t;
  };
  TabMark* staff = tab("staffTab", {staffPage, shopPage});
  TabMark* you = tab("youTab", {youPage});
  // The shop page stays active, which alone is enough to keep the staff tab chosen.
  staffPage->setActive(false);
  youPage->setActive(false);
  engine.startScene();
  engine.frame(1.f / 60);
  EXPECT_TRUE(staff->chosen) << "one of its pages shows";
  EXPECT_FALSE(you->chosen);
  EXPECT_EQ(staff->object().get<Image>()->color, staff->chosenColor);
  EXPECT_EQ(you->object().get<Image>()->color, you->otherColor);
  EXPECT_TRUE(staff->mark->activeSelf());
  EXPECT_FALSE(you->mark->activeSelf());

  shopPage->setActive(false);  // as the player tab's handler switches them
  youPage->setActive(true);
  // The marks follow the pages' active state in the frame, so the checks come after it.
  engine.frame(1.f / 60);
  EXPECT_FALSE(staff->chosen);
  EXPECT_TRUE(you->chosen);
  EXPECT_FALSE(staff->mark->activeSelf());
  EXPECT_EQ(you->object().get<Image>()->color, you->chosenColor);
}
