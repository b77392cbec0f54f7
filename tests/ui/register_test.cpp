#include <gtest/gtest.h>

#include "platform/data/loader.h"
#include "platform/engine/log.h"
#include "platform/ui/tween.h"
#include "platform/ui/widgets.h"

using namespace sf;

namespace {

// A registry of the widget types alone, from their own descriptions.
struct UiTypes : Registry {
  UiTypes() {
    add<RectTransform>();
    add<Slider>();
    add<ObjectTween>();
    add<Button>();
  }
};

std::string load(Engine& engine, const Registry& reg, const std::string& text) {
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
  ]})");
  ASSERT_EQ(err, "");
  Scene* s = engine.scene();
  auto* rt = s->findByKey("bar")->get<RectTransform>();
  EXPECT_EQ(rt->size, Vec2(112.f, 20.f));
  EXPECT_EQ(rt->pivot, Vec2(0.f, 0.5f));
  EXPECT_EQ(s->findByKey("bar")->get<ObjectTween>()->kind, TweenKind::fade);
  ASSERT_TRUE(s->findByKey("btn")->get<Button>()->click());
  EXPECT_EQ(s->findByKey("bar")->get<Slider>()->value, 42.f);
}

TEST(UiRegistration, ABadSizeStopsTheLoad) {
  UiTypes reg;
  Engine engine;
  LogCapture log;
  const std::string err = load(engine, reg, R"({"objects": [
    {"id": "bar", "components": [{"type": "RectTransform", "fields": {"size": [112]}}]}]})");
  EXPECT_NE(err.find("expected Vec2"), std::string::npos) << err;
  EXPECT_NE(err.find("size"), std::string::npos) << err;
}
