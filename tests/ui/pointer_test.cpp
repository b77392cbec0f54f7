/*
 * Drives a PointerDispatcher with screen positions and checks which widgets react. Each test
 * builds a small scene, starts it and only then moves, presses and releases; the dispatcher
 * remembers hover, press and drag between those calls, so their order matters. Reactions are read
 * from a log of trigger events, from click counts or from a slider's value, while hitTest() is
 * asked directly about what lies under a point.
 */
#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/ui/pointer.h"
#include "platform/ui/widgets.h"

using namespace sf;

namespace {

// Two slots, 80 units square and centred at x = 50 and x = 150, cover 10 to 90 and 110 to 190,
// leaving a gap of 20 between them. The handlers capture `this`, so a Grid must stay where it was
// built.
struct Grid {
  Engine engine;
  SceneObject* panel = nullptr;
  std::vector<SceneObject*> slots;
  std::vector<std::string> log;
  SceneObject* hoverObj = nullptr;

  Grid() {
    Scene& s = engine.beginScene("t");
    panel = s.create("panel");
    panel->add<PanelGroup>();
    for (int i = 0; i < 2; ++i) {
      SceneObject* w = s.create("slot" + std::to_string(i), panel);
      w->setLocalPosition({50.f + 100.f * i, 50.f, 0.f});
      w->add<RectTransform>()->size = {80.f, 80.f};
      w->add<Image>();
      auto* trig = w->add<PointerEventTrigger>();
      // The handlers take a copy of the name, so they can log without touching the slot.
      const std::string n = w->name;
      trig->add(PointerEventKind::enter, [this, w, n](const PointerEvent&) { hoverObj = w; log.push_back("enter " + n); });
      // Exit clears the hover whichever slot it comes from. If entering the next slot were
      // reported first, hoverObj would end up null, and the drag test relies on this to check the
      // order.
      trig->add(PointerEventKind::exit, [this, n](const PointerEvent&) { hoverObj = nullptr; log.push_back("exit " + n); });
      trig->add(PointerEventKind::beginDrag, [this, n](const PointerEvent&) { log.push_back("begin " + n); });
      trig->add(PointerEventKind::drag, [this, n](const PointerEvent&) { log.push_back("drag " + n); });
      trig->add(PointerEventKind::endDrag, [this, n](const PointerEvent&) { log.push_back("end " + n); });
      slots.push_back(w);
    }
    engine.startScene();
  }
};

}  // namespace

TEST(PointerDispatcher, EnterLeaveAndDragAcrossWidgets) {
  Grid g;
  PointerDispatcher pointer(g.engine);
  pointer.move({50.f, 50.f});
  pointer.press({50.f, 50.f});
  pointer.move({53.f, 50.f});  // under the drag threshold
  // The pointer is now over slot 1, but the drag belongs to slot 0, where the press was. This one
  // move logs the exit, the enter, the beginning of the drag and its first step.
  pointer.move({150.f, 50.f});
  pointer.move({160.f, 55.f});
  EXPECT_EQ(g.hoverObj, g.slots[1]) << "leave comes before enter";
  pointer.release({160.f, 55.f});
  // The release ended the drag but not the hover, so slot 1 reports its exit only when the pointer
  // moves off it.
  pointer.move({500.f, 500.f});
  EXPECT_EQ(g.hoverObj, nullptr);
  const std::vector<std::string> expected = {"enter slot0", "exit slot0", "enter slot1", "begin slot0",
                                             "drag slot0", "drag slot0", "end slot0", "exit slot1"};
  EXPECT_EQ(g.log, expected);
  EXPECT_FALSE(pointer.dragging());
}

TEST(PointerDispatcher, HitsOnlyWhatTakesThePointer) {
  Grid g;
  PointerDispatcher pointer(g.engine);
  // A picture over slot 0 that lets hits through, as a drag picture does.
  SceneObject* pic = g.engine.create("drag picture", g.panel);
  pic->setLocalPosition({50.f, 50.f, 0.f});
  pic->add<RectTransform>()->size = {50.f, 50.f};
  pic->add<Image>()->raycastTarget = false;
  EXPECT_EQ(pointer.hitTest({50.f, 50.f}), g.slots[0]);
  EXPECT_EQ(pointer.hitTest({100.f, 50.f}), nullptr) << "between the slots";
  g.slots[1]->setActive(false);
  EXPECT_EQ(pointer.hitTest({150.f, 50.f}), nullptr);
  // The panel's setting reaches the slots below it, so slot 0 stops taking hits although nothing
  // on the slot itself changed.
  g.panel->get<PanelGroup>()->blocksPointer = false;
  EXPECT_EQ(pointer.hitTest({50.f, 50.f}), nullptr);
  // A group that ignores its parents takes hits again below a pass-through panel.
  auto* own = g.slots[0]->add<PanelGroup>();
  own->ignoreParentGroups = true;
  EXPECT_EQ(pointer.hitTest({50.f, 50.f}), g.slots[0]);
}

TEST(PointerDispatcher, APressOnAWidgetThatAnEnterHandlerRemovedTouchesNothing) {
  Grid g;
  PointerDispatcher pointer(g.engine);
  // There is no move before the press, so the press itself brings the enter event. The slot is
  // destroyed in the middle of that call, and neither the press nor the release may use it
  // afterwards.
  g.slots[0]->get<PointerEventTrigger>()->add(PointerEventKind::enter,
                                              [&](const PointerEvent&) { g.engine.destroy(g.slots[0]); });
  pointer.press({50.f, 50.f});
  pointer.release({50.f, 50.f});
  EXPECT_EQ(pointer.hitTest({50.f, 50.f}), nullptr);
}

TEST(PointerDispatcher, ClicksButtonsThatAreInteractable) {
  Engine engine;
  Scene& s = engine.beginScene("t");
  SceneObject* o = s.create("play");
  o->setLocalPosition({100.f, 100.f, 0.f});
  o->add<RectTransform>();
  o->add<Image>();
  auto* button = o->add<Button>();
  int clicks = 0;
  button->onClick.add([&] { ++clicks; });
  engine.startScene();
  PointerDispatcher pointer(engine);
  pointer.press({100.f, 100.f});
  // A release slightly off the pressed point, still on the button, counts as a click.
  pointer.release({102.f, 101.f});
  EXPECT_EQ(clicks, 1);
  pointer.press({100.f, 100.f});
  pointer.release({400.f, 100.f});  // let go elsewhere: no click
  EXPECT_EQ(clicks, 1);
  button->interactable = false;
  pointer.press({100.f, 100.f});
  pointer.release({100.f, 100.f});
  EXPECT_EQ(clicks, 1);
}

// A press on a slider sets its value from where the pointer is; a drag from there follows the
// pointer, also off the ends. Only an interactable slider moves.
TEST(PointerDispatcher, PressAndDragMoveASlider) {
  Engine engine;
  Scene& s = engine.beginScene("t");
  SceneObject* panel = s.create("panel");
  auto* group = panel->add<PanelGroup>();
  SceneObject* o = s.create("volume", panel);
  o->setLocalPosition({300.f, 100.f, 0.f});
  o->add<RectTransform>()->size = {400.f, 40.f};  // x from 100 to 500
  auto* slider = o->add<Slider>();
  SceneObject* knob = s.create("knob", o);  // a child takes the press for its slider
  knob->add<RectTransform>()->size = {30.f, 30.f};
  knob->add<Image>();
  std::vector<float> heard;
  slider->onValueChanged.add([&](float v) { heard.push_back(v); });
  engine.startScene();
  PointerDispatcher pointer(engine);

  pointer.press({200.f, 100.f});
  // The pointer is 100 along a width of 400, which gives 0.25.
  EXPECT_FLOAT_EQ(slider->value, 0.25f);
  // Only x counts on this slider: (400 - 100) / 400 = 0.75, whatever the change in y.
  pointer.move({400.f, 110.f});
  EXPECT_FLOAT_EQ(slider->value, 0.75f);
  pointer.move({900.f, 300.f});
  // At x = 900 the sum would give 2, so the value is held at the upper end.
  EXPECT_FLOAT_EQ(slider->value, 1.f);
  pointer.release({900.f, 300.f});
  pointer.move({100.f, 100.f});
  EXPECT_FLOAT_EQ(slider->value, 1.f) << "moving without a press changes nothing";
  pointer.press({300.f, 100.f});  // on the knob
  pointer.release({300.f, 100.f});
  EXPECT_FLOAT_EQ(slider->value, 0.5f);
  // One notification for each new value; the releases and the move without a press add none.
  EXPECT_EQ(heard, (std::vector<float>{0.25f, 0.75f, 1.f, 0.5f}));

  slider->wholeNumbers = true;
  slider->maxValue = 10.f;
  pointer.press({163.f, 100.f});  // 1.575 of 10
  pointer.release({163.f, 100.f});
  // 63 / 400 = 0.1575 of the range, or 1.575, which rounds to the nearest whole number.
  EXPECT_EQ(slider->value, 2.f);

  // Each round switches off one thing: the slider's own flag, its group's flag, then the
  // component. If a round let the pointer through, the press at the right end would set 10 and the
  // move to 450 would give 9.
  for (int off = 0; off < 3; ++off) {
    slider->interactable = off != 0;
    group->interactable = off != 1;
    slider->setEnabled(off != 2);
    pointer.press({500.f, 100.f});
    pointer.move({450.f, 100.f});
    pointer.release({450.f, 100.f});
    EXPECT_EQ(slider->value, 2.f) << "case " << off;
  }
}
