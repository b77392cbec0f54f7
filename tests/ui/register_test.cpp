/*
 * Loads small JSON scenes against a registry of widget types and checks the live components, their
 * bound handlers and the messages of loads that fail. A test hands its JSON text to load(), which
 * registers it under the name "t" and loads it, and then looks objects up by key in the engine's
 * scene. The scene source keeps references to the registry and the engine, so a test declares the
 * registry first and it outlives the engine. Handlers are tried by clicking a button or changing a
 * slider, with no frame run in between.
 */
#include <gtest/gtest.h>

#include "platform/data/dump.h"
#include "platform/data/loader.h"
#include "platform/engine/log.h"
#include "platform/ui/tween.h"
#include "platform/ui/widgets.h"
#include "tests/support/status.h"

using namespace sf;

namespace {

// A registry of the widget types alone, from their own descriptions.
struct UiTypes : Registry {
  // The "type" names in the scenes below are matched against this list, and dumpState() is given
  // the same registry.
  UiTypes() {
    add<RectTransform>();
    add<Slider>();
    add<ObjectTween>();
    add<Button>();
    add<PanelGroup>();
  }
};

// The text is copied into a shared string that the lambda holds by value, so it lives as long as
// the registered source does. The engine and the registry are held by reference and must outlive
// that source.
Status load(Engine& engine, const Registry& reg, const std::string& text) {
  auto doc = std::make_shared<const std::string>(text);
  engine.registerScene("t", [&engine, &reg, doc] { return sceneFileSource(engine, "", "scenes/t.json", reg, doc); });
  return engine.loadScene("t");
}

}  // namespace

TEST(UiRegistration, DesignerFilesSetWidgetsAndBindButtons) {
  UiTypes reg;
  Engine engine;
  const std::string err = load(engine, reg, R"({"objects": [
    {"id": "bar", "components": [
      {"type": "RectTransform", "fields": {"size": [112, 20], "pivot": [0, 0.5]}},
      {"type": "Slider", "fields": {"maxValue": 100, "wholeNumbers": true}},
      {"type": "ObjectTween", "fields": {"kind": "fade", "ease": "outBack", "to": [0, 0, 0]}}]},
    {"id": "btn", "components": [
      {"type": "Button", "fields": {"onClick": [{"target": "#bar/Slider", "op": "setValue", "arg": 42.4}]}}]}
  ]})").error().message();
  // A load that succeeds gives an empty message. The assert ends the test on a failed load, before
  // the lookups below use their results unchecked.
  ASSERT_EQ(err, "");
  Scene* s = engine.scene();
  auto* rt = s->findByKey("bar")->get<RectTransform>();
  EXPECT_EQ(rt->size, Vec2(112.f, 20.f));
  EXPECT_EQ(rt->pivot, Vec2(0.f, 0.5f));
  EXPECT_EQ(s->findByKey("bar")->get<ObjectTween>()->kind, TweenKind::fade);
  ASSERT_TRUE(s->findByKey("btn")->get<Button>()->click());
  // The handler's 42.4 fits under the maxValue of 100, and wholeNumbers rounds it to 42.
  EXPECT_EQ(s->findByKey("bar")->get<Slider>()->value, 42.f);
}

TEST(UiRegistration, ABadSizeStopsTheLoad) {
  UiTypes reg;
  Engine engine;
  LogCapture log;
  const std::string err = load(engine, reg, R"({"objects": [
    {"id": "bar", "components": [{"type": "RectTransform", "fields": {"size": [112]}}]}]})").error().message();
  // The message has to name both the expected type and the field, so that a designer can find the
  // mistake in the file.
  EXPECT_NE(err.find("expected Vec2"), std::string::npos) << err;
  EXPECT_NE(err.find("size"), std::string::npos) << err;
}

TEST(UiRegistration, AHandlerWhoseTargetIsDestroyedEndsWithIt) {
  UiTypes reg;
  Engine engine;
  ASSERT_TRUE(succeeded(load(engine, reg, R"({"objects": [
    {"id": "bar", "components": [{"type": "Slider", "fields": {"maxValue": 100}}]},
    {"id": "panel", "components": [{"type": "PanelGroup"}]},
    {"id": "btn", "components": [
      {"type": "Button", "fields": {"onClick": [{"target": "#bar/Slider", "op": "setValue", "arg": 5},
                                                {"target": "#panel", "op": "setActive", "arg": false}]}}]}
  ]})")));
  Scene* s = engine.scene();
  auto* button = s->findByKey("btn")->get<Button>();
  EXPECT_EQ(button->onClick.size(), 2u);
  // The first handler is bound to the slider component and goes with it. The second is bound to
  // the object itself, so the count falls from 2 to 1, not to 0.
  engine.destroy(s->findByKey("bar"));
  engine.destroy(s->findByKey("panel"));
  EXPECT_EQ(button->onClick.size(), 1u);  // the object's own switch stays, and does nothing now
  EXPECT_TRUE(button->click());           // under the address sanitizer: no read of the freed slider
}

// A slider's value-changed list names an operation taking a float, and gets the value at call
// time; handlers written with their argument are called as clicks are.
TEST(UiRegistration, ValueHandlersHandTheSlidersValueOn) {
  UiTypes reg;
  Engine engine;
  const std::string err = load(engine, reg, R"({"objects": [
    {"id": "volume", "components": [{"type": "Slider", "fields": {"onValueChanged": [
      {"target": "#echo/Slider", "op": "setValue"},
      {"target": "#fixed/Slider", "op": "setValue", "arg": 7},
      {"target": "#flag", "op": "setActive", "arg": false}]}}]},
    {"id": "echo", "components": [{"type": "Slider", "fields": {"maxValue": 10}}]},
    {"id": "fixed", "components": [{"type": "Slider", "fields": {"maxValue": 10}}]},
    {"id": "flag"}
  ]})").error().message();
  ASSERT_EQ(err, "");
  Scene* s = engine.scene();
  auto* volume = s->findByKey("volume")->get<Slider>();
  // One change runs all three handlers: echo has no "arg" and gets 0.4, fixed gets its written 7,
  // and flag is switched off.
  volume->setValue(0.4f);
  EXPECT_FLOAT_EQ(s->findByKey("echo")->get<Slider>()->value, 0.4f);
  EXPECT_FLOAT_EQ(s->findByKey("fixed")->get<Slider>()->value, 7.f);
  EXPECT_FALSE(s->findByKey("flag")->activeSelf());
  // A second, different value shows that echo gets the value of the moment and not one kept from
  // the first call.
  volume->setValue(0.9f);
  EXPECT_FLOAT_EQ(s->findByKey("echo")->get<Slider>()->value, 0.9f);

  // The dump must give the handlers back as the file wrote them, with no "arg" for the one that
  // had none.
  const nlohmann::json d = dumpState(engine, reg);
  // Counts the matches, so that a dump without the object fails instead of skipping the
  // comparison.
  int seen = 0;
  for (auto& o : d["objects"]) {
    if (o["key"] != "volume") continue;
    ++seen;
    EXPECT_EQ(o["components"][0]["fields"]["onValueChanged"], nlohmann::json::parse(R"([
        {"target": "#echo/Slider", "op": "setValue"},
        {"target": "#fixed/Slider", "op": "setValue", "arg": 7},
        {"target": "#flag", "op": "setActive", "arg": false}])"));
  }
  EXPECT_EQ(seen, 1);

  // The sliders the handlers call are destroyed: their handlers end with them, and the object's
  // own switch stays (under the address sanitizer: no call into a freed slider).
  engine.destroy(s->findByKey("echo"));
  engine.destroy(s->findByKey("fixed"));
  EXPECT_EQ(volume->onValueChanged.size(), 1u);
  // The earlier calls left flag inactive, so it is switched on first to make the handler's effect
  // visible. The new value 0.2 differs from 0.9, as a slider stays silent when its value does not
  // change.
  s->findByKey("flag")->setActive(true);
  volume->setValue(0.2f);
  EXPECT_FALSE(s->findByKey("flag")->activeSelf());
}

TEST(UiRegistration, AValueHandlerThatCannotTakeTheValueStopsTheLoad) {
  struct Case {
    // Goes into the scene text as it stands, so it must be one valid JSON value.
    const char* handler;
    const char* why;
  };
  const Case cases[] = {
      {R"({"target": "#b/Button", "op": "click", "arg": 1})", "takes no argument"},
      {R"({"target": "#b/Slider", "op": "setValue", "arg": "loud"})", "takes float"},
      {R"({"target": "#b/Slider", "op": "louder"})", "unknown operation \"louder\""},
      {R"({"target": "#nobody/Slider", "op": "setValue"})", "nobody"},
      {R"("setValue")", "expected handler"},
  };
  for (const Case& c : cases) {
    UiTypes reg;
    Engine engine;
    LogCapture log;
    // Object b carries both a Slider and a Button, so the first three handlers find their target
    // and fail on the argument or the operation. The fourth fails on the target, the last on not
    // being an object.
    const std::string err = load(engine, reg, std::string(R"({"objects": [
      {"id": "b", "components": [{"type": "Slider"}, {"type": "Button"}]},
      {"id": "a", "components": [{"type": "Slider", "fields": {"onValueChanged": [)") + c.handler + "]}}]}]}").error().message();
    EXPECT_NE(err.find(c.why), std::string::npos) << c.handler << "\n" << err;
    // Whatever the cause, the message also names the field that holds the handler.
    EXPECT_NE(err.find("onValueChanged"), std::string::npos) << err;
  }
}
