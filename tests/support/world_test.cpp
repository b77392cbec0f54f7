#include <gtest/gtest.h>

#include "store/inventory_stack.h"
#include "tests/support/fixture.h"
#include "tests/support/world.h"

namespace sf::test {
namespace {

std::string loadError(Engine& e, std::string_view text) {
  try {
    World w(e, text);
  } catch (const std::runtime_error& x) {
    return x.what();
  }
  return "";
}

// A placement of a shipped template with its parameters and overrides; objects inside it are
// found by their keys, and a key that names nothing is said.
TEST(TestWorld, PlacesShippedTemplatesWithOverridesAndFindsByKey) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  World w(*e, R"([
    { "id": "s", "template": "Shelf", "position": [4, 0, 0], "params": { "kind": "pizza" },
      "fields": { "InventoryStack": { "totalCapcity": 2 } },
      "overrides": { "spot0": { "position": [0, 0, -3] } } }])");
  auto* shelf = w.get<InventoryStack>("s");
  EXPECT_EQ(shelf->type, StackTpye::pizza);
  EXPECT_EQ(shelf->totalCapcity, 2);
  EXPECT_EQ(shelf->points[0].point, w.obj("s.spot0"));
  EXPECT_EQ(w.obj("s.spot0")->position(), Vec3(4, 0, -3));
  try {
    w.obj("s.spot9");
    ADD_FAILURE() << "no throw";
  } catch (const std::runtime_error& x) {
    EXPECT_STREQ(x.what(), "test world: no object \"s.spot9\"");
  }
}

// A scene that does not load stops the test with the loader's line, which points into the
// test's own text.
TEST(TestWorld, ALoadErrorNamesThePlaceInTheTestsText) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  EXPECT_NE(loadError(*e, R"([{ "id": "s", "template": "Shelve" }])")
                .find("assets/scenes/Test.json: $.objects[0].template: unknown template \"Shelve\""),
            std::string::npos)
      << loadError(*e, R"([{ "id": "s", "template": "Shelve" }])");
  const std::string broken = loadError(*e, "[\n  { \"id\": \"s\" },\n  { \"id\": }\n]");
  EXPECT_NE(broken.find("line 3, column"), std::string::npos) << broken;
}

}  // namespace
}  // namespace sf::test
