/*
 * Checks the data layer from the outside: scene text goes in through a registered scene source,
 * and the tests then look at the engine's objects, components and assets, at the dump, or at the
 * exact error line. loadText puts a JSON text under the name T and loads it, comp fetches a
 * component by object key, and ErrorCase rows pair a faulty scene with its message. Engines are
 * local to the tests while the registry behind reg() is shared; tests that describe their own
 * types build their own Registry. Within one engine the order of loads matters, since assets, the
 * files they hold and added enumeration names outlast a scene.
 */
#include <fmt/format.h>

// Index: load errors; objects, transforms and references; templates, their texts and
// overrides; handlers; scene files and their assets; template fields; the dump; descriptions
// and their bases and records; texts of parameters and a placement's id; assets written in
// place; repeated objects; top-level parents; field limits; names a table adds to an
// enumeration.
#include <gtest/gtest.h>

#include <memory>

#include "platform/data/dump.h"
#include "platform/data/loader.h"
#include "platform/engine/log.h"
#include "tests/data/test_types.h"
#include "tests/support/status.h"

namespace sf::test {
namespace {

// Root folder that the relative scene, template and asset paths of these tests start from. The
// build supplies it through the macro.
const std::string kFixtures = SF_DATA_FIXTURES;

const Registry& reg() { return testRegistry(); }

// Registers `text` as scene "T" (shown as fixtures/scenes/T.json) and loads it.
Status loadText(Engine& e, const std::string& text) {
  // The registered lambda stays in the engine after this call returns, so it owns the text through
  // a shared pointer; a captured reference to `text` would dangle.
  auto shared = std::make_shared<const std::string>(text);
  e.registerScene("T", [&e, shared] { return sceneFileSource(e, kFixtures, "scenes/T.json", reg(), shared); });
  // Alive until the returned status has been made, so it covers the whole load. Tests that check
  // the log itself hold a LogCapture of their own and call loadScene directly.
  LogCapture quiet;
  return e.loadScene("T");
}

// Looks up a component by its object's key, which for a part of a template copy is the dotted
// path, as in "a1.left.spot". A missing object and a missing component both give null, so a test
// that dereferences the result at once relies on the load having made both.
template <class T>
T* comp(Engine& e, const std::string& key) {
  SceneObject* o = e.scene()->findByKey(key);
  return o ? o->get<T>() : nullptr;
}

// A scene text and the whole message its load must end with. Both point at string literals, so
// rows can be copied freely without owning anything.
struct ErrorCase {
  const char* scene;
  const char* error;
};

// One line naming the file, the place and the fault; the current scene stays.
TEST(DataLoader, ErrorsStopTheLoadWithOneLine) {
  // The messages are compared whole, so a change to the loader's wording, to a path or to the list
  // of an enumeration's names has to be made here too. Positions count from 1: in the first row
  // the brace takes column 1, "objects" with its quotes 2 to 10, the colon 11, the space 12 and
  // the bracket 13, so the stray '}' is at column 14. Array indexes in the paths count from 0.
  const ErrorCase cases[] = {
      {R"({"objects": [}  )", "fixtures/scenes/T.json: line 1, column 14: malformed JSON: syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal"},
      {R"([1])", "fixtures/scenes/T.json: $: expected a scene object {\"objects\": [...]}, got array"},
      {R"({"things": []})", "fixtures/scenes/T.json: $.things: unknown scene part \"things\""},
      {R"({})", "fixtures/scenes/T.json: $: scene has no \"objects\""},
      {R"({"objects": [{"id": "a", "colour": 1}]})", "fixtures/scenes/T.json: $.objects[0].colour: unknown object part \"colour\""},
      {R"({"objects": [{"id": "a"}, {"id": "a"}]})", "fixtures/scenes/T.json: $.objects[1].id: object id \"a\" used twice"},
      {R"({"objects": [{"id": "a b"}]})", "fixtures/scenes/T.json: $.objects[0].id: id \"a b\" may hold only letters, digits, '_' and '-'"},
      {R"({"objects": [{"position": [1, 2]}]})", "fixtures/scenes/T.json: $.objects[0].position: expected Vec3 (3 numbers), got 2 numbers"},
      {R"({"objects": [{"components": [{"fields": {}}]}]})", "fixtures/scenes/T.json: $.objects[0].components[0]: component has no \"type\""},
      {R"({"objects": [{"components": [{"type": "Shelff"}]}]})", "fixtures/scenes/T.json: $.objects[0].components[0].type: unknown component type \"Shelff\""},
      {R"({"objects": [{"components": [{"type": "ItemAsset"}]}]})", "fixtures/scenes/T.json: $.objects[0].components[0].type: unknown component type \"ItemAsset\""},
      {R"({"objects": [{"components": [{"type": "Shelf", "fields": {"price": 1}}]}]})", "fixtures/scenes/T.json: $.objects[0].components[0].fields.price: unknown field \"price\" of Shelf"},
      {R"({"objects": [{"components": [{"type": "Shelf", "fields": {"totalCapcity": "ten"}}]}]})", "fixtures/scenes/T.json: $.objects[0].components[0].fields.totalCapcity: expected int, got string \"ten\""},
      {R"({"objects": [{"components": [{"type": "Shelf", "fields": {"totalCapcity": 2.5}}]}]})", "fixtures/scenes/T.json: $.objects[0].components[0].fields.totalCapcity: expected int, got number 2.5"},
      {R"({"objects": [{"components": [{"type": "Shelf", "fields": {"totalCapcity": 3000000000}}]}]})", "fixtures/scenes/T.json: $.objects[0].components[0].fields.totalCapcity: expected int, got 3000000000 (out of range)"},
      {R"({"objects": [{"components": [{"type": "RoomManager", "fields": {"open": 1}}]}]})", "fixtures/scenes/T.json: $.objects[0].components[0].fields.open: expected bool, got int 1"},
      {R"({"objects": [{"components": [{"type": "RoomManager", "fields": {"customerNo": 1}}]}]})", "fixtures/scenes/T.json: $.objects[0].components[0].fields.customerNo: field \"customerNo\" of RoomManager is not designer-set"},
      {R"({"objects": [{"components": [{"type": "Shelf", "fields": {"type": "toyz"}}]}]})", "fixtures/scenes/T.json: $.objects[0].components[0].fields.type: unknown StackTpye \"toyz\" (one of toys, cloths, pizza, none)"},
      {R"({"objects": [{"components": [{"type": "Shelf", "fields": {"type": 3}}]}]})", "fixtures/scenes/T.json: $.objects[0].components[0].fields.type: expected StackTpye name, got int 3"},
      {R"({"objects": [{"components": [{"type": "RoomManager", "fields": {"rooms": [{"stacks": {}}]}}]}]})", "fixtures/scenes/T.json: $.objects[0].components[0].fields.rooms[0].stacks: expected array of SubStacks, got object"},
      {R"({"objects": [{"components": [{"type": "RoomManager", "fields": {"rooms": [{"stacks": [{"isAvailable": true, "price": 3}]}]}}]}]})", "fixtures/scenes/T.json: $.objects[0].components[0].fields.rooms[0].stacks[0].price: unknown field \"price\" of SubStacks"},
      {R"({"objects": [{"components": [{"type": "Shelf", "fields": {"workerPoint": "spot"}}]}]})", "fixtures/scenes/T.json: $.objects[0].components[0].fields.workerPoint: expected reference \"#id\", got string \"spot\""},
      {R"({"objects": [{"components": [{"type": "Shelf", "fields": {"workerPoint": "#spot"}}]}]})", "fixtures/scenes/T.json: $.objects[0].components[0].fields.workerPoint: no object \"spot\" in the scene"},
      {R"({"objects": [{"id": "s"}, {"components": [{"type": "CashCounter", "fields": {"shelf": "#s"}}]}]})", "fixtures/scenes/T.json: $.objects[1].components[0].fields.shelf: object \"s\" has no Shelf component"},
      {R"({"objects": [{"id": "s", "components": [{"type": "Shelf"}]}, {"components": [{"type": "CashCounter", "fields": {"cust": ["#s"]}}]}]})", "fixtures/scenes/T.json: $.objects[1].components[0].fields.cust[0]: object \"s\" has no component component"},
      {R"({"objects": [{"id": "s", "components": [{"type": "Shelf"}]}, {"components": [{"type": "CashCounter", "fields": {"shelf": "#s/Customer"}}]}]})", "fixtures/scenes/T.json: $.objects[1].components[0].fields.shelf: object \"s\" has no Customer component"},
      {R"({"objects": [{"id": "s", "components": [{"type": "Customer"}]}, {"components": [{"type": "CashCounter", "fields": {"shelf": "#s/Customer"}}]}]})", "fixtures/scenes/T.json: $.objects[1].components[0].fields.shelf: Customer of \"s\" is not a Shelf"},
      {R"({"objects": [{"components": [{"type": "Holder", "fields": {"inventory": "@inventory/nope.json"}}]}]})", "fixtures/scenes/T.json: $.objects[0].components[0].fields.inventory: asset file \"inventory/nope.json\" not found"},
      {R"({"objects": [{"components": [{"type": "Holder", "fields": {"inventory": "@../secret.json"}}]}]})", "fixtures/scenes/T.json: $.objects[0].components[0].fields.inventory: asset path \"../secret.json\" must be relative to the assets folder, without \"..\""},
      {R"({"objects": [{"components": [{"type": "Holder", "fields": {"inventory": "@items/cash.json"}}]}]})", "fixtures/scenes/T.json: $.objects[0].components[0].fields.inventory: expected reference to InventoryObject, got ItemAsset asset"},
      // A reference to a file that is no asset is reported where it is written.
      {R"({"objects": [{"components": [{"type": "Holder", "fields": {"inventory": "@scenes/Menu.json"}}]}]})", "fixtures/scenes/T.json: $.objects[0].components[0].fields.inventory: asset file \"scenes/Menu.json\" is not an asset: it has \"objects\" (an asset has \"type\" and \"fields\")"},
      {R"({"objects": [{"components": [{"type": "Holder", "fields": {"inventory": "@templates/store.json"}}]}]})", "fixtures/scenes/T.json: $.objects[0].components[0].fields.inventory: asset file \"templates/store.json\" is not an asset: it has \"templates\" (an asset has \"type\" and \"fields\")"},
      {R"({"objects": [{"id": "c", "components": [{"type": "CashCounter"}]}, {"components": [{"type": "Button", "fields": {"onClick": [{"target": "#c/CashCounter", "op": "Bil"}]}}]}]})", "fixtures/scenes/T.json: $.objects[1].components[0].fields.onClick[0].op: unknown operation \"Bil\" of CashCounter"},
      {R"({"objects": [{"id": "c", "components": [{"type": "CashCounter"}]}, {"components": [{"type": "Button", "fields": {"onClick": [{"target": "#c/CashCounter", "op": "SetBilled", "arg": "2"}]}}]}]})", "fixtures/scenes/T.json: $.objects[1].components[0].fields.onClick[0].arg: operation \"SetBilled\" takes int, got string \"2\""},
      {R"({"objects": [{"id": "c", "components": [{"type": "CashCounter"}]}, {"components": [{"type": "Button", "fields": {"onClick": [{"target": "#c/CashCounter", "op": "SetBilled"}]}}]}]})", "fixtures/scenes/T.json: $.objects[1].components[0].fields.onClick[0]: operation \"SetBilled\" needs an argument (int)"},
      {R"({"objects": [{"id": "c", "components": [{"type": "CashCounter"}]}, {"components": [{"type": "Button", "fields": {"onClick": [{"target": "#c/CashCounter", "op": "Bill", "arg": 1}]}}]}]})", "fixtures/scenes/T.json: $.objects[1].components[0].fields.onClick[0].arg: operation \"Bill\" takes no argument"},
      {R"({"objects": [{"id": "c"}, {"components": [{"type": "Button", "fields": {"onClick": [{"target": "#c/CashCounter", "op": "Bill"}]}}]}]})", "fixtures/scenes/T.json: $.objects[1].components[0].fields.onClick[0].target: object \"c\" has no CashCounter component"},
      {R"({"objects": [{"id": "x", "template": "Shelf"}]})", "fixtures/scenes/T.json: $.objects[0].template: unknown template \"Shelf\""},
      {R"({"uses": ["templates/store.json"], "objects": [{"template": "Shelf"}]})", "fixtures/scenes/T.json: $.objects[0]: a template placement needs an \"id\""},
      {R"({"uses": ["templates/store.json"], "objects": [{"id": "x", "template": "Shelf", "params": {"size": 2}}]})", "fixtures/scenes/T.json: $.objects[0].params.size: template Shelf has no parameter \"size\""},
      {R"({"uses": ["templates/store.json"], "objects": [{"id": "x", "template": "Shelf", "params": {"kind": "hats"}}]})", "fixtures/scenes/T.json: $.objects[0].params.kind: unknown StackTpye \"hats\" (one of toys, cloths, pizza, none)"},
      {R"({"uses": ["templates/store.json"], "objects": [{"id": "x", "template": "Shelf", "overrides": {"spot2": {"active": false}}}]})", "fixtures/scenes/T.json: $.objects[0].overrides.spot2: template Shelf has no object \"spot2\""},
      {R"({"uses": ["templates/store.json"], "objects": [{"id": "x", "template": "Shelf", "fields": {"Holder": {}}}]})", "fixtures/scenes/T.json: $.objects[0].fields.Holder: object has no Holder component to override"},
      {R"({"templates": {"Loop": {"children": [{"id": "in", "template": "Loop"}]}}, "objects": [{"id": "x", "template": "Loop"}]})", "fixtures/scenes/T.json: $.templates.Loop.children[0].template: template \"Loop\" places itself"},
      {R"({"templates": {"P": {"components": [{"type": "Shelf", "fields": {"totalCapcity": "$cap"}}]}}, "objects": [{"id": "x", "template": "P"}]})", "fixtures/scenes/T.json: $.templates.P.components[0].fields.totalCapcity: unknown parameter \"$cap\" of template P"},
      {R"({"templates": {"P": {"params": {"a": "$a"}, "name": "$a"}}, "objects": [{"id": "x", "template": "P"}]})", "fixtures/scenes/T.json: $.templates.P.params.a: parameter \"$a\" of template P refers to itself"},
      {R"({"objects": [{"name": "$cap"}]})", "fixtures/scenes/T.json: $.objects[0].name: parameter \"$cap\" used outside a template (write \"$$cap\" for a literal)"},
      {R"({"templates": {"P": {"params": {"a": "x"}, "name": "${b} and more"}}, "objects": [{"id": "x", "template": "P"}]})", "fixtures/scenes/T.json: $.templates.P.name: unknown parameter \"$b\" of template P"},
      {R"({"templates": {"P": {"params": {"a": "x"}, "name": "${a and more"}}, "objects": [{"id": "x", "template": "P"}]})", "fixtures/scenes/T.json: $.templates.P.name: \"${\" without its \"}\" (write \"$${\" for the text \"${\")"},
      {R"({"templates": {"P": {"params": {"a": [1, 2]}, "name": "shelf ${a}"}}, "objects": [{"id": "x", "template": "P"}]})", "fixtures/scenes/T.json: $.templates.P.name: parameter \"$a\" inside a text must be a text or a whole number"},
      {R"({"objects": [{"name": "the ${cap}"}]})", "fixtures/scenes/T.json: $.objects[0].name: parameter \"$cap\" used outside a template (write \"$$cap\" for a literal)"},
      // A missing file is reported where it is named, also inside a template file.
      {R"({"uses": ["templates/none.json"], "objects": []})", "fixtures/scenes/T.json: $.uses[0]: template file \"templates/none.json\" not found"},
      {R"({"uses": ["templates/aisle.json"], "objects": []})", "fixtures/templates/aisle.json: $.uses[1]: template file \"templates/none.json\" not found"},
  };
  for (const ErrorCase& c : cases) {
    // A new engine for each row: assets, held save files or a scene left from one row would
    // otherwise change what the next one reports.
    Engine e;
    // Taken before the load, so the check below holds whatever a new engine starts with.
    const size_t assetsBefore = e.assets().all().size();
    EXPECT_EQ(loadText(e, c.scene).error().message(), c.error) << c.scene;
    // Nothing was loaded before, so a failed load must leave the engine without a scene, not with
    // a half-built one.
    EXPECT_EQ(e.scene(), nullptr) << c.scene;
    // Some rows fail after a good asset file has been named, such as the one that puts
    // items/cash.json where an InventoryObject belongs. That asset must not stay behind.
    EXPECT_EQ(e.assets().all().size(), assetsBefore) << c.scene;
  }
}

// Templates placing one another: 32 levels load, a 33rd stops the load where it is placed.
TEST(DataLoader, TemplatesNestAtMost32Deep) {
  // Builds templates L0 to L(levels-1), each placing the next as its child "in", and one object
  // "top" that places L0. For 2 levels the templates are "L0": {"id": "n", "children": [{"id":
  // "in", "template": "L1"}]}, "L1": {"id": "n"}.
  auto chain = [](int levels) {
    std::string t = R"({"templates": {)";
    for (int i = 0; i < levels; ++i) {
      // This text goes through fmt, so a doubled brace stands for one literal brace and {} takes
      // an argument; the first argument is the comma that all but the first template need.
      t += fmt::format(R"({}"L{}": {{"id": "n")", i ? ", " : "", i);
      // The last template gets no child, otherwise it would name a template that is not there and
      // the load would stop for another reason.
      if (i + 1 < levels) t += fmt::format(R"(, "children": [{{"id": "in", "template": "L{}"}}])", i + 1);
      t += "}";
    }
    // Plain concatenation, not fmt, so the braces here are single.
    return t + R"(}, "objects": [{"id": "top", "template": "L0"}]})";
  };
  Engine e;
  ASSERT_TRUE(succeeded(loadText(e, chain(32))));
  // Placing L0 gives "top", and each further level adds ".in": 31 additions reach the object made
  // from L31, the 32nd level.
  std::string deepest = "top";
  for (int i = 1; i < 32; ++i) deepest += ".in";
  EXPECT_NE(e.scene()->findByKey(deepest), nullptr);
  // With 33 levels, L31 is still placed as the 32nd and its child would place L32 as the 33rd,
  // which is why the path names L31's child. Registering "T" again on the same engine replaces the
  // earlier text.
  EXPECT_EQ(loadText(e, chain(33)).error().message(),
            "fixtures/scenes/T.json: $.templates.L31.children[0].template: templates nested too deeply");
}

TEST(DataLoader, FailedLoadKeepsTheRunningSceneAndAddsNoAssets) {
  Engine e;
  ASSERT_TRUE(succeeded(loadText(e, R"({"objects": [{"id": "first"}]})")));
  // Kept as a pointer so that the check after the failed load shows the very same scene, not one
  // rebuilt from the same text.
  Scene* before = e.scene();
  // The asset is fine, the reference after it dangles: neither the scene nor the asset stays.
  EXPECT_FALSE(loadText(e, R"({"objects": [{"components": [{"type": "Holder", "fields": {"inventory": "@inventory/wallet.json"}}]},
                                      {"components": [{"type": "Shelf", "fields": {"self": "#ghost"}}]}]})"));
  EXPECT_EQ(e.scene(), before);
  EXPECT_NE(e.scene()->findByKey("first"), nullptr);
  // The first scene names no assets, so an empty list means that neither the wallet nor the cash
  // item it brings along was kept.
  EXPECT_TRUE(e.assets().all().empty());
}

TEST(DataLoader, ObjectsTransformsAndEveryKindOfReference) {
  Engine e;
  // The scene of this test; the second exit and an extra child of the room vary between loads.
  auto sceneText = [](const std::string& secondExit, const std::string& extraChild) {
    // "@EXIT2@" and "@CHILD@" are placeholders filled in below. The room comes first and names the
    // counter, shelf and pad that follow it, so this scene also covers references to objects
    // written later.
    std::string t = R"({
    "objects": [
      {"id": "room", "name": "Room A", "tag": "room", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": 2,
       "components": [{"type": "RoomManager", "fields": {
         "rate": 1.5, "open": true, "offset": [0.5, 0, -1], "tint": "#ff000080",
         "outPositions": ["#exit1", "@EXIT2@"],
         "rooms": [{"theseStackContains": "pizza", "cashCounter": "#counter",
                    "stacks": [{"stack": "#shelf", "isAvailable": true, "onner": "#pad", "customerCapacity": 3},
                               {"stack": null}]}]}}],
       "children": [{"id": "exit1", "position": [0, 0, 1]}@CHILD@]},
      {"id": "shelf", "active": false, "components": [{"type": "Shelf", "fields": {"type": "cloths", "self": "#shelf"}}]},
      {"id": "pad"},
      {"id": "shopper", "components": [{"type": "Customer", "fields": {"customerWants": "toys"}}]},
      {"id": "counter", "components": [{"type": "Collider", "fields": {"isTrigger": true, "shape": "sphere"}},
                                       {"type": "CashCounter", "enabled": false,
                                        "fields": {"cust": ["#shopper", "#shopper/Customer"], "shelf": "#shelf/Shelf"}}]},
      {"id": "holder", "components": [{"type": "Holder", "fields": {"inventory": "@inventory/wallet.json",
                                                                     "items": ["@items/cash.json", null]}}]}
    ]})";
    // Both placeholders are 7 characters long and occur once. If one were renamed here alone, find
    // would give npos and replace would throw.
    t.replace(t.find("@EXIT2@"), 7, secondExit);
    t.replace(t.find("@CHILD@"), 7, extraChild);
    return t;
  };
  // The extra child stands after exit1, so the path shows index 1. The bad id is what gets
  // reported, although "#room.exit2" refers to it from an earlier place.
  ASSERT_EQ(loadText(e, sceneText("#room.exit2", R"(, {"id": "room.exit2"})")).error().message(),
            "fixtures/scenes/T.json: $.objects[0].children[1].id: id \"room.exit2\" may hold only letters, digits, '_' and '-'");
  // Dots are only made by templates; without that child the scene loads.
  ASSERT_TRUE(succeeded(loadText(e, sceneText("#pad", ""))));
  // Taken after the load that succeeded; the load before it failed and left no scene to refer to.
  Scene& s = *e.scene();
  SceneObject* room = s.findByKey("room");
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->name, "Room A");
  EXPECT_EQ(room->tag, "room");
  EXPECT_EQ(s.findByKey("pad")->name, "pad");  // the id names an object without a name
  SceneObject* exit1 = s.findByKey("exit1");
  EXPECT_EQ(exit1->parent(), room);
  // Child at local (0,0,1) under a parent turned 90 degrees and scaled 2: two metres along +x.
  EXPECT_NEAR(exit1->position().x, 3.f, 1e-4);
  // The room stands at (1, 2, 3) with scale 2 and a turn of 90 degrees about y. The child's offset
  // (0, 0, 1) grows to length 2 and turns onto +x, so x is 1 + 2 = 3 and z stays 3 + 0 = 3. The
  // comparison has a tolerance because the turn is worked out in floating point.
  EXPECT_NEAR(exit1->position().z, 3.f, 1e-4);
  EXPECT_FALSE(s.findByKey("shelf")->activeSelf());

  auto* rm = room->get<RoomManager>();
  EXPECT_FLOAT_EQ(rm->rate, 1.5f);
  EXPECT_TRUE(rm->open);
  EXPECT_EQ(rm->offset, Vec3(0.5f, 0.f, -1.f));
  // The colour is written as red, green, blue, alpha in hex pairs: the last pair 80 is 128, so
  // alpha is 128 / 255, about 0.502, and the first pair ff gives red 1.
  EXPECT_NEAR(rm->tint.a, 128.f / 255.f, 1e-6);
  EXPECT_FLOAT_EQ(rm->tint.r, 1.f);
  ASSERT_EQ(rm->outPositions.size(), 2u);
  EXPECT_EQ(rm->outPositions[0], exit1);
  ASSERT_EQ(rm->rooms.size(), 1u);
  const Stacks& st = rm->rooms[0];
  EXPECT_EQ(st.theseStackContains, StackTpye::pizza);
  // "#counter" names an object that has a Collider as well; the field's type picks the CashCounter
  // out of its components.
  EXPECT_EQ(st.cashCounter, comp<CashCounter>(e, "counter"));
  ASSERT_EQ(st.stacks.size(), 2u);
  // The shelf is found although it is inactive and is written after the room.
  EXPECT_EQ(st.stacks[0].stack, comp<Shelf>(e, "shelf"));
  EXPECT_TRUE(st.stacks[0].isAvailable);
  EXPECT_EQ(st.stacks[0].onner, s.findByKey("pad"));
  EXPECT_EQ(st.stacks[0].customerCapacity, 3);
  // An explicit null is a valid reference, and the other members of that entry are simply left out
  // of the file.
  EXPECT_EQ(st.stacks[1].stack, nullptr);

  auto* cc = comp<CashCounter>(e, "counter");
  // "enabled" belongs to the component and "active" to the object: the counter's object stays
  // active here while its CashCounter is off.
  EXPECT_FALSE(cc->enabled());
  ASSERT_EQ(cc->cust.size(), 2u);
  // The list holds IObserver pointers, so "#shopper" is matched by the interface that Customer
  // implements. The cast makes both sides the same pointer type before they are compared.
  EXPECT_EQ(cc->cust[0], static_cast<IObserver*>(comp<Customer>(e, "shopper")));
  // Naming the component outright, "#shopper/Customer", gives the same pointer as the short form.
  EXPECT_EQ(cc->cust[1], cc->cust[0]);
  EXPECT_EQ(cc->shelf, comp<Shelf>(e, "shelf"));
  auto* col = s.findByKey("counter")->get<Collider>();
  EXPECT_TRUE(col->isTrigger);
  EXPECT_EQ(col->shape, ColliderShape::sphere);
  EXPECT_EQ(comp<Shelf>(e, "shelf")->type, StackTpye::cloths);
  // An object may refer to itself, and a field that holds an object takes the object rather than
  // one of its components.
  EXPECT_EQ(comp<Shelf>(e, "shelf")->self, s.findByKey("shelf"));
  EXPECT_EQ(comp<Customer>(e, "shopper")->customerWants, StackTpye::toys);

  auto* h = comp<Holder>(e, "holder");
  ASSERT_NE(h->inventory, nullptr);
  // The reference "@inventory/wallet.json" and the asset store use the same path, without the '@',
  // so both must lead to one instance.
  EXPECT_EQ(h->inventory, e.assets().findAs<InventoryObject>("inventory/wallet.json"));
  EXPECT_EQ(h->inventory->savePath, "/wallet.save");
  ASSERT_EQ(h->inventory->Items.size(), 1u);
  EXPECT_EQ(h->inventory->Items[0].amount, 40);
  EXPECT_EQ(h->inventory->Items[0].item, e.assets().findAs<ItemAsset>("items/cash.json"));
  EXPECT_EQ(h->inventory->Items[0].item->Name, "cash");
  // This counter stays at 1 in the later tests as well, where a second scene or a second loadAsset
  // asks for the same path. A 2 would mean the asset was loaded again instead of shared.
  EXPECT_EQ(h->inventory->loaded, 1);
  ASSERT_EQ(h->items.size(), 2u);
  // Two different files name items/cash.json, the wallet and this scene, and both get the same
  // item.
  EXPECT_EQ(h->items[0], h->inventory->Items[0].item);
  // A null in a list keeps its place, so the list has two entries and the indexes match the file.
  EXPECT_EQ(h->items[1], nullptr);
}

// A key starting with '_' is a note, unless the type has a field of that name.
TEST(DataLoader, UnderscoreKeysAreNotesUnlessTheTypeHasTheField) {
  Engine e;
  // "_why" and "_note" would otherwise stop the load as an unknown object part and an unknown
  // field. "_spare" starts the same way, but Holder describes a field of that name, so its value
  // must arrive.
  ASSERT_TRUE(succeeded(loadText(e, R"({"objects": [{"id": "h", "_why": "a note", "components": [
    {"type": "Holder", "fields": {"_spare": 4, "_note": "also a note"}}]}]})")));
  EXPECT_EQ(comp<Holder>(e, "h")->_spare, 4);
}

TEST(DataLoader, TemplatesKeepTheirReferencesInsideAndTakeOverrides) {
  Engine e;
  // Two copies of Aisle, each holding two copies of Shelf from the used file, next to a scene
  // object "spot" whose id also occurs inside Shelf. The reused name is what shows whether
  // references stay within their copy.
  ASSERT_TRUE(succeeded(loadText(e, R"({
    "uses": ["templates/store.json"],
    "templates": {
      "Aisle": {
        "params": {"kind": "cloths"},
        "components": [{"type": "CashCounter", "fields": {"shelf": "#left/Shelf"}}],
        "children": [
          {"id": "left", "template": "Shelf", "params": {"kind": "$kind"}, "position": [-1, 0, 0]},
          {"id": "right", "template": "Shelf", "params": {"kind": "$kind", "capacity": 4}, "position": [1, 0, 0],
           "overrides": {"spot": {"position": [0, 0, 7]}}}
        ]
      }
    },
    "objects": [
      {"id": "spot"},
      {"id": "a1", "template": "Aisle", "position": [10, 0, 0], "name": "First aisle"},
      {"id": "a2", "template": "Aisle", "params": {"kind": "pizza"}, "tag": "second",
       "overrides": {"right.spot": {"position": [0, 0, 9], "active": false},
                     "left": {"fields": {"Shelf": {"totalCapcity": 99}}}},
       "children": [{"id": "extra", "components": [{"type": "Shelf", "fields": {"workerPoint": "#a2.left.spot"}}]}]},
      {"id": "probe", "components": [{"type": "CashCounter", "fields": {"shelf": "#a2.right"}}]}
    ]})")));
  Scene& s = *e.scene();
  // A part's key is the placement's id, a dot and the part's own id, repeated for nested
  // placements. That keeps "a1.left.spot", "a2.left.spot" and the scene's "spot" apart.
  for (const char* k : {"a1", "a1.left", "a1.left.spot", "a1.right", "a1.right.spot", "a2.left.spot", "extra", "spot"})
    EXPECT_NE(s.findByKey(k), nullptr) << k;
  EXPECT_EQ(s.findByKey("a1")->name, "First aisle");
  // The placement "left" gives no name or tag, so both come from the Shelf template; a1 above
  // gives a name of its own, which wins.
  EXPECT_EQ(s.findByKey("a1.left")->name, "Shelf");
  EXPECT_EQ(s.findByKey("a2")->tag, "second");
  EXPECT_EQ(s.findByKey("a1.left")->tag, "dropper");

  // Each copy points at its own parts, never at the scene's "spot" or at the other copy.
  auto* l1 = comp<Shelf>(e, "a1.left");
  EXPECT_EQ(l1->workerPoint, s.findByKey("a1.left.spot"));
  EXPECT_EQ(l1->self, s.findByKey("a1.left"));
  EXPECT_EQ(comp<CashCounter>(e, "a1")->shelf, l1);
  // "#left/Shelf" is written once in Aisle, and here it must lead to a2's shelf, not to the one in
  // the first copy.
  EXPECT_EQ(comp<CashCounter>(e, "a2")->shelf, comp<Shelf>(e, "a2.left"));

  // Parameters flow through nested placements; defaults fill the rest.
  EXPECT_EQ(l1->type, StackTpye::cloths);
  // The placement "left" passes no capacity, so this is the template's default; "right" passes 4,
  // which is checked below.
  EXPECT_EQ(l1->totalCapcity, 10);
  EXPECT_EQ(comp<Shelf>(e, "a2.left")->type, StackTpye::pizza);
  // The kind is handed down one more level: a2 gives "pizza", Aisle passes it on as "$kind", and
  // the inner Shelf takes it in place of the default "cloths" that a1 ends up with.
  EXPECT_EQ(comp<Shelf>(e, "a1.right")->totalCapcity, 4);

  // Overrides: the inner placement moved right.spot to z 7; the outer one wins with z 9.
  EXPECT_FLOAT_EQ(s.findByKey("a1.right.spot")->localPosition().z, 7.f);
  // Both placements move the same part, so the outer override has to be applied after the inner
  // one. In a1, which has no outer override, the 7 remains.
  EXPECT_FLOAT_EQ(s.findByKey("a2.right.spot")->localPosition().z, 9.f);
  EXPECT_FALSE(s.findByKey("a2.right.spot")->activeSelf());
  // The path "left" reaches into the copy, and "fields" then names the component type whose fields
  // change. The next check shows that the other copy keeps the template's 10.
  EXPECT_EQ(comp<Shelf>(e, "a2.left")->totalCapcity, 99);
  EXPECT_EQ(comp<Shelf>(e, "a1.left")->totalCapcity, 10);
  EXPECT_FLOAT_EQ(s.findByKey("a1")->localPosition().x, 10.f);

  // Children added by the placement are written in the scene, so their ids are the scene's.
  EXPECT_EQ(s.findByKey("extra")->parent(), s.findByKey("a2"));
  // From the scene, a part inside a copy is reached by its full dotted key.
  EXPECT_EQ(comp<Shelf>(e, "extra")->workerPoint, s.findByKey("a2.left.spot"));
  // Without a component name in "#a2.right", the Shelf is picked by the type of the field, for a
  // template copy as for a plain object.
  EXPECT_EQ(comp<CashCounter>(e, "probe")->shelf, comp<Shelf>(e, "a2.right"));
}

// Texts built from parameters: a name for what a copy is, passed down through placements.
TEST(DataLoader, TemplateTextsTakeParametersInside) {
  Engine e;
  // Pad has a parameter called "name" and also an object name built from it. The name inside
  // "params" sets the parameter, not the name of the object pad2.
  ASSERT_TRUE(succeeded(loadText(e, R"({
    "templates": {
      "Pad": {"params": {"name": "", "n": 0}, "name": "${name}, pad ${n}"},
      "Section": {
        "params": {"goods": "Goods"},
        "children": [{"id": "pad2", "template": "Pad", "params": {"name": "${goods}: second shelf", "n": 2}},
                     {"id": "sign", "name": "$${goods} stays as written"}]
      }
    },
    "objects": [{"id": "toys", "template": "Section", "params": {"goods": "Toys"}}, {"id": "plain", "template": "Section"}]
  })")));
  Scene& s = *e.scene();
  // Step by step: goods is "Toys", so pad2 passes name as "Toys: second shelf" and n as 2. Pad
  // then fills "${name}, pad ${n}" and gets "Toys: second shelf, pad 2"; the whole number goes in
  // as its digits.
  EXPECT_EQ(s.findByKey("toys.pad2")->name, "Toys: second shelf, pad 2");
  EXPECT_EQ(s.findByKey("plain.pad2")->name, "Goods: second shelf, pad 2");
  // "$${" gives a literal "${", so "goods" is not filled in here although the template has that
  // parameter.
  EXPECT_EQ(s.findByKey("toys.sign")->name, "${goods} stays as written");
}

TEST(DataLoader, HandlersBindOperationsAndCallThem) {
  Engine e;
  // SetBilled sits on a second button: on the first it would overwrite the count that Bill leaves,
  // and the test could not tell whether Bill had run.
  ASSERT_TRUE(succeeded(loadText(e, R"({"objects": [
      {"id": "c", "components": [{"type": "CashCounter"}]},
      {"id": "panel"},
      {"id": "btn", "components": [{"type": "Button", "fields": {"onClick": [
          {"target": "#c/CashCounter", "op": "Bill"},
          {"target": "#c/CashCounter", "op": "SetSpeed", "arg": 2},
          {"target": "#c/CashCounter", "op": "Say", "arg": "hi"},
          {"target": "#c/CashCounter", "op": "Point", "arg": "#panel"},
          {"target": "#panel", "op": "setActive", "arg": false}]}}]},
      {"id": "btn2", "components": [{"type": "Button", "fields": {"onClick": [
          {"target": "#c/CashCounter", "op": "SetBilled", "arg": 7}]}}]}
    ]})")));
  auto* cc = comp<CashCounter>(e, "c");
  // One click runs all five handlers of the list; the checks below look for the effect of each.
  comp<Button>(e, "btn")->click();
  EXPECT_EQ(cc->billed, 1);
  EXPECT_FLOAT_EQ(cc->speed, 2.f);
  EXPECT_EQ(cc->said, "hi");
  // An argument written "#panel" reaches the operation as the object itself, resolved like a
  // reference in a field.
  EXPECT_EQ(cc->pointed, e.scene()->findByKey("panel"));
  // The target "#panel" names no component, so setActive is an operation of the object, and one
  // that an object without components has too.
  EXPECT_FALSE(e.scene()->findByKey("panel")->activeSelf());
  comp<Button>(e, "btn2")->click();
  EXPECT_EQ(cc->billed, 7);

  // Code binds the same way and gets the same checks.
  auto f = reg().bind(*cc, "SetBilled", OpArg{3});
  // bind gives a result that holds either the callable or an error, so this has to pass before the
  // callable is taken out and run.
  ASSERT_TRUE(succeeded(f));
  (*f)();
  EXPECT_EQ(cc->billed, 3);
  // Bound from code there is no file or place to name, so the message starts with the operation
  // and gives the kind of the argument without its value; the loader's line for the same mistake
  // has the path in front and says got string "2".
  EXPECT_EQ(reg().bind(*cc, "SetBilled", OpArg{std::string("3")}).error().message(),
            "operation \"SetBilled\" takes int, got string");
  EXPECT_EQ(reg().bind(*cc, "Nope", OpArg{}).error().message(), "unknown operation \"Nope\" of CashCounter");
}

TEST(DataLoader, SceneFilesAreRegisteredAndShareTheirAssets) {
  Engine e;
  // The names are the scene files' names without their extension, here in alphabetical order.
  // "Broken" is among them: a scene file with a bad reference is registered like the others, and
  // its fault shows when it is loaded.
  std::vector<std::string> names = registerSceneFiles(e, kFixtures, reg());
  EXPECT_EQ(names, (std::vector<std::string>{"Broken", "Gameplay", "Menu"}));
  // The two names differ in one capital letter, so the load through "GamePlay" below works through
  // this alias.
  e.registerAlias("GamePlay", "Gameplay");

  ASSERT_TRUE(succeeded(e.loadScene("Menu")));
  InventoryObject* wallet = comp<Holder>(e, "wallet")->inventory;
  ASSERT_NE(wallet, nullptr);
  wallet->Items[0].amount = 77;  // slots in memory survive scene loads

  ASSERT_TRUE(succeeded(e.loadScene("GamePlay")));
  // A scene loaded through an alias carries the name it was registered under.
  EXPECT_EQ(e.scene()->name(), "Gameplay");
  // The Menu scene is gone by now, yet the same wallet instance is found: assets belong to the
  // engine, not to the scene that first named them.
  EXPECT_EQ(comp<Holder>(e, "gm")->inventory, wallet);
  // A wallet read again from its file would show the file's amount in place of the 77 set above.
  EXPECT_EQ(wallet->Items[0].amount, 77);
  EXPECT_EQ(wallet->loaded, 1);
  EXPECT_EQ(comp<Shelf>(e, "shelfA")->type, StackTpye::pizza);
  EXPECT_EQ(comp<Shelf>(e, "shelfA")->workerPoint, e.scene()->findByKey("shelfA.spot"));

  // Placed after the good loads, so the count below belongs to the broken scene alone.
  LogCapture log;
  EXPECT_EQ(e.loadScene("Broken").error().message(),
            "fixtures/scenes/Broken.json: $.objects[0].components[0].fields.inventory: asset file "
            "\"inventory/missing.json\" not found");
  EXPECT_EQ(e.scene()->name(), "Gameplay");
  // Checked before the next load starts. One failed load gives one logged error, not one for each
  // layer it passes through.
  EXPECT_EQ(log.errors().size(), 1u);

  // The background load gives the same result over frames.
  auto load = e.loadSceneAsync("Menu");
  // The limit of ten frames turns a load that does not finish into a failed check below instead of
  // a test that hangs.
  for (int i = 0; i < 10 && !load->done(); ++i) e.frame(1.f / 60.f);
  EXPECT_TRUE(load->done());
  EXPECT_TRUE(succeeded(load->status()));
  EXPECT_EQ(e.scene()->name(), "Menu");
  // The load spread over frames shares assets in the same way as the direct one.
  EXPECT_EQ(comp<Holder>(e, "wallet")->inventory, wallet);
}

TEST(DataLoader, AssetsLoadOnTheirOwnAndFailWhole) {
  Engine e;
  // Loads an asset with no scene in the engine; it is entered in the asset store under the path
  // given here.
  const Result<Asset*> a = loadAsset(e, kFixtures, "inventory/wallet.json", reg());
  ASSERT_TRUE(succeeded(a));
  ASSERT_NE(*a, nullptr);
  EXPECT_EQ((*a)->assetPath(), "inventory/wallet.json");
  EXPECT_EQ(e.assets().all().size(), 2u);  // and the cash item it holds
  const Result<Asset*> again = loadAsset(e, kFixtures, "inventory/wallet.json", reg());
  ASSERT_TRUE(succeeded(again));
  EXPECT_EQ(*again, *a);
  // The second call gave back the asset that was already there. The cast relies on wallet.json
  // being an InventoryObject, which the scene tests check through findAs.
  EXPECT_EQ(static_cast<InventoryObject*>(*a)->loaded, 1);

  Engine f;
  // No scene text names this asset, so "(asset load)" stands where the file would be and "$" where
  // the place would be.
  EXPECT_EQ(loadAsset(f, kFixtures, "scenes/Gameplay.json", reg()).error().message(),
            "(asset load): $: asset file \"scenes/Gameplay.json\" is not an asset: it has \"objects\" (an asset has "
            "\"type\" and \"fields\")");
  // An absolute path is turned down with the same message as one that climbs out with "..".
  EXPECT_EQ(loadAsset(f, kFixtures, "/etc/passwd", reg()).error().message(),
            "(asset load): $: asset path \"/etc/passwd\" must be relative to the assets folder, without \"..\"");
  // Two refused loads leave this engine's asset store empty.
  EXPECT_TRUE(f.assets().all().empty());
}

TEST(DataLoader, TemplateFieldsPlaceCopiesAtRunTime) {
  Engine e;
  // The template's root has the id "popup", so "#popup" inside it means the copy itself. "#anchor"
  // is no part of the template and has to be found in the scene when a copy is placed.
  ASSERT_TRUE(succeeded(loadText(e, R"({
    "templates": {"Popup": {"name": "Popup", "components": [{"type": "Shelf", "fields": {"self": "#popup", "workerPoint": "#anchor"}}],
                            "id": "popup"}},
    "objects": [{"id": "anchor"}, {"id": "room", "components": [{"type": "RoomManager", "fields": {"popup": "Popup"}}]}]})")));
  auto* rm = comp<RoomManager>(e, "room");
  // The field turns true once it is tied to a template of the scene; the file gives just the
  // template's name.
  ASSERT_TRUE(rm->popup);
  // The second argument is the parent; the other copy below is placed without one.
  const Result<SceneObject*> placedA = rm->popup.instantiate(e, e.scene()->findByKey("room"));
  const Result<SceneObject*> placedB = rm->popup.instantiate(e, nullptr);
  ASSERT_TRUE(succeeded(placedA));
  ASSERT_TRUE(succeeded(placedB));
  SceneObject* a = *placedA;
  SceneObject* b = *placedB;
  // Both copies come from the same template with the same id, so the keys must get something that
  // tells them apart.
  EXPECT_NE(a->key(), b->key());
  EXPECT_EQ(a->parent(), e.scene()->findByKey("room"));
  EXPECT_TRUE(a->activeInHierarchy());
  EXPECT_EQ(a->get<Shelf>()->self, a);
  // Each copy's "#popup" leads to itself; had the reference been resolved once for the template,
  // both would share one object.
  EXPECT_EQ(b->get<Shelf>()->self, b);
  EXPECT_EQ(a->get<Shelf>()->workerPoint, e.scene()->findByKey("anchor"));
  // A component placed at run time has either started already or is waiting in the engine's list
  // of first activations. One that is in neither state would never start.
  EXPECT_TRUE(a->get<Shelf>()->started() || e.pendingFirstActivations() > 0);
  // Numbered per scene: another engine's run (or an earlier one) does not change the keys.
  {
    Engine other;
    ASSERT_TRUE(succeeded(loadText(other, R"({"templates": {"Popup": {"name": "Popup", "id": "popup"}},
      "objects": [{"id": "room", "components": [{"type": "RoomManager", "fields": {"popup": "Popup"}}]}]})")));
    // The first copy placed in this engine is compared with the first one of the outer engine. The
    // two key numbers match although two copies have been placed by now, so the numbering cannot
    // be global.
    Result<SceneObject*> made = comp<RoomManager>(other, "room")->popup.instantiate(other, nullptr);
    ASSERT_TRUE(succeeded(made));
    SceneObject* c = *made;
    EXPECT_EQ(c->key(), a->key());
  }

  // A copy that refers to something gone is refused whole.
  e.destroy(e.scene()->findByKey("anchor"));
  // The frame lets the engine carry out the destruction before the objects are counted.
  e.frame(1.f / 60.f);
  // Counted after the anchor has gone, so the comparison at the end shows just what the refused
  // copy left behind.
  size_t before = e.scene()->objects().size();
  LogCapture quiet;
  EXPECT_EQ(rm->popup.instantiate(e, nullptr).error().message(),
            "fixtures/scenes/T.json: $.templates.Popup.components[0].fields.workerPoint: no object \"anchor\" in the scene");
  // The fault lies in a field of a component, found while the copy is being made, so this checks
  // that its objects do not remain in the scene.
  EXPECT_EQ(e.scene()->objects().size(), before);
}

TEST(DataDump, WritesObjectsFieldsAndReferencesBack) {
  Engine e;
  ASSERT_TRUE(succeeded(loadText(e, R"({"uses": ["templates/store.json"], "objects": [
      {"id": "c", "position": [1, 2, 3], "components": [{"type": "CashCounter", "fields": {"shelf": "#s"}}]},
      {"id": "s", "template": "Shelf", "params": {"kind": "pizza"}, "active": false},
      {"id": "h", "components": [{"type": "Holder", "fields": {"inventory": "@inventory/wallet.json"}},
                                 {"type": "Button", "fields": {"onClick": [{"target": "#c/CashCounter", "op": "SetBilled", "arg": 4},
                                                                           {"target": "#s", "op": "setActive", "arg": true}]}}]},
      {"id": "r", "components": [{"type": "RoomManager", "fields": {"rooms": [{"theseStackContains": "toys", "stacks": [{"stack": "#s", "customerCapacity": 2}]}]}}]}
    ]})")));
  // A handler pushed from code has no target and operation names to write, so the dump puts the
  // text "<handler set in code>" in its place in the list.
  comp<Button>(e, "h")->onClick.push_back([] {});
  // An object made in code has no id from a file. The dump refers to it as "#~" followed by its
  // numeric id, which can't be mistaken for an id in a file, where '~' is not allowed.
  SceneObject* loose = e.create("made in code");
  comp<RoomManager>(e, "r")->outPositions.push_back(loose);

  json d = dumpState(e, reg());
  EXPECT_EQ(d["scene"], "T");
  // Refers to `d` rather than copying it, so after `d` is filled again further down the same
  // lambda searches the new dump. A missing key gives a null json, and the comparisons made on it
  // then fail.
  auto find = [&](const std::string& key) {
    for (auto& o : d["objects"])
      if (o["key"] == key) return o;
    return json();
  };
  json c = find("c");
  EXPECT_EQ(c["position"], json({1.0, 2.0, 3.0}));
  EXPECT_EQ(c["activeSelf"], true);
  EXPECT_EQ(c["activeInHierarchy"], true);
  EXPECT_EQ(c["components"][0]["type"], "CashCounter");
  // The scene wrote "#s"; the dump adds the component that was chosen, so the line shows where the
  // pointer really leads.
  EXPECT_EQ(c["components"][0]["fields"]["shelf"], "#s/Shelf");
  // An empty list is written as [] and not left out, so the dump shows the field exists and holds
  // nothing.
  EXPECT_EQ(c["components"][0]["fields"]["cust"], json::array());
  json s = find("s");
  EXPECT_EQ(s["activeSelf"], false);
  EXPECT_EQ(s["tag"], "dropper");
  EXPECT_EQ(s["components"][0]["fields"]["type"], "pizza");
  // workerPoint holds an object, not a component, so no component name follows the key. The '#'
  // form matches how a scene would write the same reference.
  EXPECT_EQ(s["components"][0]["fields"]["workerPoint"], "#s.spot");
  EXPECT_EQ(find("s.spot")["parent"], "#s");
  // The placement switched off s, and its child is inactive through it: activeInHierarchy takes
  // the parents into account, while activeSelf is the object's own switch.
  EXPECT_EQ(find("s.spot")["activeInHierarchy"], false);
  json h = find("h");
  EXPECT_EQ(h["components"][0]["fields"]["inventory"], "@inventory/wallet.json");
  // Compared as parsed JSON, so spacing and the order of keys within an object make no difference,
  // while the order of the three handlers does.
  EXPECT_EQ(h["components"][1]["fields"]["onClick"],
            json::parse(R"([{"target": "#c/CashCounter", "op": "SetBilled", "arg": 4},
                            {"target": "#s", "op": "setActive", "arg": true}, "<handler set in code>"])"));
  json r = find("r")["components"][0]["fields"];
  // Members that the scene left out are written too, with the values they have: cashCounter and
  // onner as null, isAvailable as false.
  EXPECT_EQ(r["rooms"], json::parse(R"([{"theseStackContains": "toys", "cashCounter": null,
                                         "stacks": [{"stack": "#s/Shelf", "isAvailable": false, "onner": null, "customerCapacity": 2}]}])"));
  // A scene file may not set customerNo, as the error cases show, but the dump includes it.
  EXPECT_EQ(r["customerNo"], 0);
  EXPECT_EQ(r["outPositions"][0], "#~" + std::to_string(loose->id()));
  // Without this flag a dump with no wallet in it would skip the checks inside the loop and still
  // pass.
  bool walletSeen = false;
  for (auto& a : d["assets"])
    if (a["path"] == "inventory/wallet.json") {
      walletSeen = true;
      // References held by assets are written as in the files, '@' and the path.
      EXPECT_EQ(a["fields"]["Items"][0]["item"], "@items/cash.json");
      EXPECT_EQ(a["fields"]["Items"][0]["amount"], 40);
    }
  EXPECT_TRUE(walletSeen);

  // A reference to a destroyed object is written as gone, never followed.
  e.destroy(loose);
  // The destroyed object is let go in this frame; the RoomManager's list still has its entry for
  // it.
  e.frame(1.f / 60.f);
  // The list must be dumped again, since the first dump was taken while the object was alive.
  d = dumpState(e, reg());
  EXPECT_EQ(find("r")["components"][0]["fields"]["outPositions"][0], "<gone>");
}

// A base that is no type of its own describes its members once for every type built on it.
class Fixture : public Component {
 public:
  using Self = Fixture;
  // Members under fields may be set by a scene file; those under state are dumped but refused in a
  // file. Self is declared by hand because this class does not use SF_COMPONENT.
  static void describe(TypeBuilder<Self>& t) { t.fields(SF_MEMBERS(label)).state(SF_MEMBERS(uses)); }
  std::string label;
  int uses = 0;
};

// Name lookup finds Fixture's describe through Lamp, so Lamp gets label and uses without writing
// them, and messages about them still say "Lamp".
class Lamp : public Fixture {  // no description of its own: the base's
  SF_COMPONENT(Lamp)
};

class Fan : public Fixture {
  SF_COMPONENT(Fan)
 public:
  // This describe hides the base's, so it has to bring the base in with t.base<Fixture>(). Without
  // that call, "label" would be an unknown field of Fan.
  static void describe(TypeBuilder<Self>& t) { t.base<Fixture>().fields(SF_MEMBERS(speed)); }
  float speed = 0;
};

TEST(TypeDescriptions, BasesComeWithTheTypesBuiltOnThem) {
  // Declared before the engine and so destroyed after it: the scene source registered below keeps
  // a reference to this registry.
  Registry r;
  r.add<Fan>();
  r.add<Lamp>();
  // Using a base's description does not register the base, so "Fixture" can't be written as a
  // component type; the last check of this test shows the message for it.
  EXPECT_EQ(r.find("Fixture"), nullptr);
  Engine e;
  // Does what loadText does, but reads the scene with this test's registry, since the shared one
  // does not know Fan and Lamp.
  auto load = [&](const std::string& text) {
    auto shared = std::make_shared<const std::string>(text);
    e.registerScene("T", [&e, &r, shared] { return sceneFileSource(e, kFixtures, "scenes/T.json", r, shared); });
    LogCapture quiet;
    return e.loadScene("T");
  };
  ASSERT_TRUE(succeeded(load(R"({"objects": [{"id": "a", "components": [
      {"type": "Lamp", "fields": {"label": "desk"}},
      {"type": "Fan", "fields": {"label": "ceiling", "speed": 2.5}}]}]})")));
  EXPECT_EQ(comp<Lamp>(e, "a")->label, "desk");
  EXPECT_EQ(comp<Fan>(e, "a")->label, "ceiling");
  EXPECT_EQ(comp<Fan>(e, "a")->speed, 2.5f);
  // Set from code, because a scene that writes "uses" is refused, as the check below shows.
  comp<Fan>(e, "a")->uses = 3;
  // Index 1 is the Fan, which the scene writes after the Lamp.
  const json fields = dumpState(e, r)["objects"][0]["components"][1]["fields"];
  EXPECT_EQ(fields, json::parse(R"({"label": "ceiling", "uses": 3, "speed": 2.5})"));

  EXPECT_EQ(load(R"({"objects": [{"components": [{"type": "Lamp", "fields": {"uses": 1}}]}]})").error().message(),
            "fixtures/scenes/T.json: $.objects[0].components[0].fields.uses: field \"uses\" of Lamp is not designer-set");
  EXPECT_EQ(load(R"({"objects": [{"components": [{"type": "Fixture"}]}]})").error().message(),
            "fixtures/scenes/T.json: $.objects[0].components[0].type: unknown component type \"Fixture\"");
}

// The description lists second before first, the reverse of the declarations below it. That
// mismatch is the point of the type, so lining the two up would leave the test with nothing to
// catch.
struct Swapped {
  SF_RECORD(Swapped, second, first)
  int first = 0;
  int second = 0;
};

// The order of a record's members is the order its files and forms follow.
TEST(TypeDescriptions, AMemberListedOutOfOrderIsRefused) {
  Registry r;
  // The fault shows when the type is registered, as a std::logic_error, so no file has to be
  // loaded to find it.
  try {
    r.add<Swapped>();
    // Reached when add did not throw. FAIL does not throw either by default; it records the
    // failure and returns from the test, so the handler below does not hide it.
    FAIL() << "registered";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "record Swapped: member 'first' is described after 'second' but declared before it");
  }
  // A refused type must not be left half registered.
  EXPECT_EQ(r.find("Swapped"), nullptr);
}

struct Tally {
  // The second name is the one the registry, the dump and the messages go by, in place of the C++
  // name. seen is listed with the others in declaration order, and the line below marks it as
  // run-time state.
  SF_RECORD_AS(Tally, BoardTally, label, seen, limit)
  SF_RECORD_STATE(seen)
  std::string label;
  int seen = 0;  // counted while running
  int limit = 0;
};

class TallyBoard : public Component {
  SF_COMPONENT(TallyBoard)
 public:
  static void describe(TypeBuilder<Self>& t) { t.fields(SF_MEMBERS(tallies)); }
  std::vector<Tally> tallies;
};

// A record's run-time members show in the dump and are refused in files; the record is known
// by the name its description gives.
TEST(TypeDescriptions, ARecordsStateIsDumpedButNotLoaded) {
  Registry r;
  // Adding the component also brings in the record its field is made of, so BoardTally is found
  // below without being added by itself.
  r.add<TallyBoard>();
  ASSERT_NE(r.find("BoardTally"), nullptr);
  EXPECT_EQ(r.find("Tally"), nullptr);
  Engine e;
  // Takes the JSON of one list entry and wraps a scene with a single TallyBoard around it, so the
  // cases below differ in the entry alone.
  auto load = [&](const std::string& tally) {
    auto shared = std::make_shared<const std::string>(
        R"({"objects": [{"components": [{"type": "TallyBoard", "fields": {"tallies": [)" + tally + "]}}]}]}");
    e.registerScene("T", [&e, &r, shared] { return sceneFileSource(e, kFixtures, "scenes/T.json", r, shared); });
    LogCapture quiet;
    return e.loadScene("T");
  };
  ASSERT_TRUE(succeeded(load(R"({"label": "doors", "limit": 3})")));
  // The object in this scene has no id to look it up by, but it is the single one there, so the
  // first is the right one.
  auto* board = e.allObjects().front()->get<TallyBoard>();
  board->tallies[0].seen = 2;
  // seen is left out of the file, set to 2 in code and then dumped among the loaded members.
  EXPECT_EQ(dumpState(e, r)["objects"][0]["components"][0]["fields"]["tallies"],
            json::parse(R"([{"label": "doors", "seen": 2, "limit": 3}])"));

  // The message goes by the name BoardTally, and the index in the path shows which entry of the
  // list is meant.
  EXPECT_EQ(load(R"({"label": "doors", "seen": 1})").error().message(),
            "fixtures/scenes/T.json: $.objects[0].components[0].fields.tallies[0].seen: field \"seen\" of BoardTally "
            "is not designer-set");
  // A bare number stands where a record belongs. Only the part that names the expected record is
  // checked, not the path or the wording after "got".
  EXPECT_NE(load("7").error().message().find("expected BoardTally record, got"), std::string::npos);
}

}  // namespace
}  // namespace sf::test

namespace sf::test {
namespace {

// Each scene stops its load, in an engine of its own, with exactly its line.
void expectErrors(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    // A new engine per case, since a save file held by one case's asset would make the next case
    // fail with a different line.
    Engine f;
    EXPECT_EQ(loadText(f, c.scene).error().message(), c.error) << c.scene;
  }
}

// A template makes texts of its parameters and of its placement's own id, so a copy can name
// what is its alone (a save file) from where it stands.
TEST(DataLoader, TemplatesMakeTextsOfTheirParametersAndTheirPlacementsId) {
  Engine e;
  // "$file" hands over a parameter as the whole value, while "${kind}" puts one inside a longer
  // text. The default of "file" uses both other parameters of the same template.
  ASSERT_TRUE(succeeded(loadText(e, R"({
    "templates": {
      "Stand": {
        "params": {"kind": "toys", "n": 2, "file": "/stand_${kind}_${n}.save"},
        "components": [{"type": "Pad", "fields": {"savePath": "$file"}}],
        "children": [{"id": "inner", "components": [{"type": "Pad", "fields": {"savePath": "/${id}_$${x}.save"}}]}]
      },
      "Corner": {
        "params": {"file": "/${id}.save"},
        "children": [{"id": "s", "template": "Stand", "params": {"file": "/${id}_s.save"}}]
      }
    },
    "objects": [
      {"id": "east", "template": "Stand"},
      {"id": "west", "template": "Stand", "params": {"kind": "pizza", "n": 7}},
      {"id": "north", "template": "Corner"}
    ]})")));
  // East passes nothing, so the default "/stand_${kind}_${n}.save" is filled with "toys" and 2.
  // West below passes "pizza" and 7 and gets "/stand_pizza_7.save" from the same default.
  EXPECT_EQ(comp<Pad>(e, "east")->savePath, "/stand_toys_2.save");
  EXPECT_EQ(comp<Pad>(e, "west")->savePath, "/stand_pizza_7.save");
  // The file is written in Corner, where ${id} is "north"; were it filled in inside the inner
  // Stand, the id would be the one of the copy s.
  EXPECT_EQ(comp<Pad>(e, "north.s")->savePath, "/north_s.save") << "a placement's parameters see the id of the copy they are written in";
  // For the child "inner", ${id} is still the id of the placement, "west", and not that of the
  // child.
  EXPECT_EQ(comp<Pad>(e, "west.inner")->savePath, "/west_${x}.save") << "\"$${\" stays a literal \"${\"";

  // The first row guards the name "id", which would otherwise mean both the placement's id and a
  // parameter. The second shows that ${id} is known while the other name in the same text is
  // reported.
  const std::vector<ErrorCase> cases = {
      {R"({"templates": {"A": {"params": {"id": 1}}}, "objects": [{"id": "a", "template": "A"}]})",
       "fixtures/scenes/T.json: $.templates.A.params.id: parameter \"id\" is the placement's own id; give this one "
       "another name"},
      {R"({"templates": {"A": {"components": [{"type": "Pad", "fields": {"savePath": "/${id}_${nope}"}}]}},
           "objects": [{"id": "a", "template": "A"}]})",
       "fixtures/scenes/T.json: $.templates.A.components[0].fields.savePath: unknown parameter \"$nope\" of template A"},
  };
  expectErrors(cases);
}

// An asset written where it is used is made once for one text, shared by every place that
// writes the same, and kept for the run as a file's asset is; what it holds alone (its save
// file) no other asset or object may hold, so two that would write one file stop the load.
TEST(DataLoader, AssetsWrittenInPlaceAreOneForOneTextAndHoldTheirFileAlone) {
  // Objects a and b write their asset through one template with different kinds. Object c writes
  // out in full what b's text becomes once "pizza" is filled in.
  const std::string scene = R"({
    "templates": {
      "Stand": {
        "params": {"kind": "toys"},
        "components": [{"type": "Pad", "fields": {
          "inventory": {"type": "InventoryObject", "fields": {"savePath": "/stand_${kind}.save",
                                                             "Items": [{"ID": -1, "amount": 0}]}}}}]
      }
    },
    "objects": [
      {"id": "a", "template": "Stand"},
      {"id": "b", "template": "Stand", "params": {"kind": "pizza"}},
      {"id": "c", "components": [{"type": "Pad", "fields": {
        "inventory": {"type": "InventoryObject", "fields": {"savePath": "/stand_pizza.save",
                                                           "Items": [{"ID": -1, "amount": 0}]}}}}]},
      {"id": "w", "components": [{"type": "Holder", "fields": {"inventory": "@inventory/wallet.json"}}]}
    ]})";
  Engine e;
  ASSERT_TRUE(succeeded(loadText(e, scene)));
  InventoryObject* a = comp<Pad>(e, "a")->inventory;
  InventoryObject* b = comp<Pad>(e, "b")->inventory;
  // Both must be there before the lines below read through them.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->savePath, "/stand_toys.save");
  EXPECT_EQ(b->savePath, "/stand_pizza.save");
  // Sameness is judged after the parameters have been filled in, since b's text has "${kind}"
  // where c's has "pizza".
  EXPECT_EQ(comp<Pad>(e, "c")->inventory, b) << "the same text is the same asset";
  EXPECT_EQ(a->loaded, 1);
  // rfind with position 0 tests for a prefix. An asset written in place has no file path, so its
  // path is made of its type, its save file and a further part that is not pinned here.
  EXPECT_EQ(a->assetPath().rfind("inline:InventoryObject(/stand_toys.save):", 0), 0u) << a->assetPath();
  ASSERT_EQ(a->Items.size(), 1u);
  ASSERT_TRUE(succeeded(loadText(e, scene)));
  // Had the second load made a new asset with the same save file, it would have clashed with the
  // one still held from the first.
  EXPECT_EQ(comp<Pad>(e, "a")->inventory, a) << "a second load of the scene finds the asset it made";

  // The message gives both places, the one that was refused and the one that holds the file. In
  // the row with two copies of a template the places are the same text, because the field is
  // written once in the template.
  const std::vector<ErrorCase> cases = {
      // Two texts, one file.
      {R"({"objects": [
        {"id": "a", "components": [{"type": "Pad", "fields": {"inventory":
          {"type": "InventoryObject", "fields": {"savePath": "/x.save"}}}}]},
        {"id": "b", "components": [{"type": "Pad", "fields": {"inventory":
          {"type": "InventoryObject", "fields": {"savePath": "/x.save", "Items": []}}}}]}]})",
       "fixtures/scenes/T.json: $.objects[1].components[0].fields.inventory.fields.savePath: save file \"/x.save\" of "
       "this InventoryObject is held already, by the one at fixtures/scenes/T.json: "
       "$.objects[0].components[0].fields.inventory.fields.savePath"},
      // An object and an asset file.
      {R"({"objects": [
        {"id": "w", "components": [{"type": "Holder", "fields": {"inventory": "@inventory/wallet.json"}}]},
        {"id": "p", "components": [{"type": "Pad", "fields": {"savePath": "/wallet.save"}}]}]})",
       "fixtures/scenes/T.json: $.objects[1].components[0].fields.savePath: save file \"/wallet.save\" of this Pad is "
       "held already, by the one at fixtures/inventory/wallet.json: $.fields.savePath"},
      // Two copies of one template that names its file without its place.
      {R"({"templates": {"S": {"components": [{"type": "Pad", "fields": {"savePath": "/s.save"}}]}},
           "objects": [{"id": "a", "template": "S"}, {"id": "b", "template": "S"}]})",
       "fixtures/scenes/T.json: $.templates.S.components[0].fields.savePath: save file \"/s.save\" of this Pad is "
       "held already, by the one at fixtures/scenes/T.json: $.templates.S.components[0].fields.savePath"},
      {R"({"objects": [{"id": "a", "components": [{"type": "Pad", "fields": {"inventory": {"type": "Pad"}}}]}]})",
       "fixtures/scenes/T.json: $.objects[0].components[0].fields.inventory.type: unknown asset type \"Pad\""},
      {R"({"objects": [{"id": "a", "components": [{"type": "Pad", "fields": {"inventory": {"fields": {}}}}]}]})",
       "fixtures/scenes/T.json: $.objects[0].components[0].fields.inventory: not an asset written in place: it has no "
       "\"type\""},
  };
  expectErrors(cases);
  // The wallet's file stays its own after the load that read it: a later scene cannot take it.
  Engine g;
  // This scene reads the wallet and with it takes the save file "/wallet.save" for the rest of
  // this engine's run.
  ASSERT_TRUE(succeeded(loadText(g, R"({"objects": [
    {"id": "w", "components": [{"type": "Holder", "fields": {"inventory": "@inventory/wallet.json"}}]}]})")));
  // The second scene does not mention the wallet at all, yet its file is still taken, because the
  // asset stays in the engine after its scene is replaced.
  EXPECT_NE(loadText(g, R"({"objects": [{"id": "p", "components": [{"type": "Pad", "fields": {"savePath":
    "/wallet.save"}}]}]})").error().message().find("is held already"), std::string::npos);
}

// An object written once with "repeat" stands for its numbered copies, each moved on by
// "step"; "#id[]" lists them all where a list of references goes.
TEST(DataLoader, RepeatedObjectsAreNumberedAndListedAtOnce) {
  Engine e;
  // "v" with repeat 4 makes v0 to v3; "pip" starts from 1 and makes pip1 and pip2. The list "#v[]"
  // sits on the root of Rack and so names the copy's own children.
  ASSERT_TRUE(succeeded(loadText(e, R"({
    "templates": {
      "Rack": {
        "components": [{"type": "Pad", "fields": {"markers": "#v[]"}}],
        "children": [
          {"id": "v", "repeat": 4, "position": [-1.05, 1, 0], "step": [0.3, 0, 0], "active": false},
          {"id": "pip", "repeat": 2, "from": 1, "template": "Shelf", "params": {"kind": "pizza"}}
        ]
      }
    },
    "uses": ["templates/store.json"],
    "objects": [
      {"id": "r", "template": "Rack"},
      {"id": "m", "repeat": 3, "step": [0, 0, 2]},
      {"id": "list", "components": [{"type": "Pad", "fields": {"markers": "#m[]"}}]}
    ]})")));
  Scene& s = *e.scene();
  const auto& markers = comp<Pad>(e, "r")->markers;
  ASSERT_EQ(markers.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    // The number follows the repeated id directly, and the placement's id comes in front with its
    // dot: "r.v0" to "r.v3".
    SceneObject* v = s.findByKey("r.v" + std::to_string(k));
    ASSERT_NE(v, nullptr) << k;
    EXPECT_EQ(markers[size_t(k)].get(), v);
    // Copy k stands at the written position plus k steps, so x runs -1.05, -0.75, -0.45, -0.15.
    // The first copy is not moved.
    EXPECT_FLOAT_EQ(v->localPosition().x, float(-1.05 + 0.3 * k));
    EXPECT_FALSE(v->activeSelf());
  }
  // Numbering begins at the value of "from", so there is no copy 0, and the two copies end at
  // number 2.
  EXPECT_EQ(s.findByKey("r.pip0"), nullptr);
  ASSERT_NE(s.findByKey("r.pip2"), nullptr);
  EXPECT_EQ(comp<Shelf>(e, "r.pip1")->type, StackTpye::pizza);
  EXPECT_EQ(comp<Shelf>(e, "r.pip2")->workerPoint, s.findByKey("r.pip2.spot")) << "each copy is a placement of its own";
  const auto& ms = comp<Pad>(e, "list")->markers;
  ASSERT_EQ(ms.size(), 3u);
  // m gives no position and so starts at 0; its third copy is two steps on, 2 * 2 = 4.
  EXPECT_FLOAT_EQ(ms[2]->localPosition().z, 4.f);

  // In the last row, repeating "v" twice makes v0 and v1, and the second meets the child already
  // called "v1". The template is checked although no object places it.
  const std::vector<ErrorCase> cases = {
      {R"({"objects": [{"id": "m", "repeat": 0}]})", "fixtures/scenes/T.json: $.objects[0].repeat: expected a count of 1 or more, got int 0"},
      {R"({"objects": [{"repeat": 2}]})", "fixtures/scenes/T.json: $.objects[0]: a repeated object needs an \"id\" to number"},
      {R"({"objects": [{"id": "p", "components": [{"type": "Pad", "fields": {"markers": "#q[]"}}]}]})",
       "fixtures/scenes/T.json: $.objects[0].components[0].fields.markers: no repeated objects \"q\" to list here"},
      {R"({"templates": {"A": {"children": [{"id": "v1"}, {"id": "v", "repeat": 2}]}}, "objects": []})",
       "fixtures/scenes/T.json: $.templates.A.children[1].id: id \"v1\" used twice in this template"},
  };
  expectErrors(cases);
}

// An object at the scene's top level may go under one written before it (a shop's list in a
// panel of the screen), so that a new shop is all new entries at the end of the scene.
TEST(DataLoader, AnObjectAtTheTopGoesUnderAParentWrittenBeforeIt) {
  Engine e;
  // The two children show both uses: "late" is a plain object under a top-level one, and "shelf"
  // is a template placement under "first", which is itself a child of the panel.
  ASSERT_TRUE(succeeded(loadText(e, R"({"uses": ["templates/store.json"], "objects": [
    {"id": "panel", "children": [{"id": "first"}]},
    {"id": "late", "parent": "#panel", "position": [1, 2, 3]},
    {"id": "shelf", "parent": "#first", "template": "Shelf"}
  ]})")));
  Scene& s = *e.scene();
  EXPECT_EQ(s.findByKey("late")->parent(), s.findByKey("panel"));
  EXPECT_EQ(s.findByKey("shelf")->parent(), s.findByKey("first"));
  // The parent must come earlier in the text, so the first row fails although "b" exists in the
  // same scene. In the second row the nesting already gives the parent.
  const std::vector<ErrorCase> cases = {
      {R"({"objects": [{"id": "a", "parent": "#b"}, {"id": "b"}]})",
       "fixtures/scenes/T.json: $.objects[0].parent: parent \"#b\" is no object written before this one"},
      {R"({"objects": [{"id": "a", "children": [{"id": "b", "parent": "#a"}]}]})",
       "fixtures/scenes/T.json: $.objects[0].children[0].parent: only an object at the scene's top level names its "
       "parent"},
  };
  expectErrors(cases);
}

// A field's description gives its unit and limits; a file's value outside them stops the load
// with the file and the place, and so does a code default the file leaves outside them.
TEST(FieldLimits, AValueOutsideItsLimitsStopsTheLoadWhereItIsWritten) {
  // A limit may include its bound or not: price may be 0, but pickTime must be greater than 0. For
  // the list levels, the range applies to each entry and a minimum applies to the number of
  // entries; [1, 2] is too short, and in [1, 2, 21] the path points at entry 2. When the value
  // comes from a parameter, the path points at the placement that passed it.
  const std::vector<ErrorCase> cases = {
      {R"({"objects": [{"id": "p", "components": [{"type": "Pad", "fields": {"price": -5}}]}]})",
       "fixtures/scenes/T.json: $.objects[0].components[0].fields.price: price is -5, outside its limits (cash, 0 or "
       "more)"},
      {R"({"objects": [{"id": "p", "components": [{"type": "Pad", "fields": {"pickTime": 0}}]}]})",
       "fixtures/scenes/T.json: $.objects[0].components[0].fields.pickTime: pickTime is 0, outside its limits "
       "(seconds, > 0)"},
      {R"({"objects": [{"id": "p", "components": [{"type": "Pad", "fields": {"levels": [1, 2]}}]}]})",
       "fixtures/scenes/T.json: $.objects[0].components[0].fields.levels: levels has 2 entries, outside its limits "
       "(units, 1 to 20, at least 3 entries)"},
      {R"({"objects": [{"id": "p", "components": [{"type": "Pad", "fields": {"levels": [1, 2, 21]}}]}]})",
       "fixtures/scenes/T.json: $.objects[0].components[0].fields.levels[2]: levels is 21, outside its limits (units, 1 "
       "to 20, at least 3 entries)"},
      // A parameter's value is checked where the field takes it.
      {R"({"templates": {"A": {"params": {"p": 1}, "components": [{"type": "Pad", "fields": {"price": "$p"}}]}},
           "objects": [{"id": "a", "template": "A", "params": {"p": -1}}]})",
       "fixtures/scenes/T.json: $.objects[0].params.p: price is -1, outside its limits (cash, 0 or more)"},
      {R"({"objects": [{"id": "p", "components": [{"type": "Pad", "fields": {"price": 3}}]}, {"id": "q", "components": [{"type": "Shelf"}, {"type": "Pad", "fields": {"levels": []}}]}]})",
       "fixtures/scenes/T.json: $.objects[1].components[1].fields.levels: levels has 0 entries, outside its limits "
       "(units, 1 to 20, at least 3 entries)"},
  };
  expectErrors(cases);
  // An override may give what the template left out; the limits hold for the whole.
  Engine e;
  // The placement's "fields" go by component type, so "Pad" here reaches the template's Pad, which
  // sets nothing itself.
  ASSERT_TRUE(succeeded(loadText(e, R"({"templates": {"A": {"components": [{"type": "Pad"}]}},
    "objects": [{"id": "a", "template": "A", "fields": {"Pad": {"price": 40, "pickTime": 0.5}}}]})")));
  EXPECT_EQ(comp<Pad>(e, "a")->price, 40);
  EXPECT_FLOAT_EQ(comp<Pad>(e, "a")->pickTime, 0.5f);
}

}  // namespace
}  // namespace sf::test

namespace sf::test {
namespace {

// A table asset may add names to an enumeration: a field anywhere in the load (before the table
// is read, too) may name them, the dump writes them back by name, and a later scene knows them.
// A name the code has keeps its number; a new one takes a number no other name holds.
TEST(OpenEnumerations, ATablesRowsAddNamesThatTheWholeLoadMayUse) {
  Engine e;
  // The shelf uses "books" before the object that names the table, so the names of a table have to
  // be known before the fields that use them are settled.
  ASSERT_TRUE(succeeded(loadText(e, R"({"objects": [
    {"id": "s", "components": [{"type": "Shelf", "fields": {"type": "books"}}]},
    {"id": "h", "components": [{"type": "Holder", "fields": {"table": "@goods/kinds.json"}}]}
  ]})")));
  // Compared as a number because the name comes from the table and has no enumerator in the code.
  EXPECT_EQ(int(comp<Shelf>(e, "s")->type), 11);
  const json dumped = dumpState(e, reg());
  // Set inside the loop, so that a dump without the object "s" fails the test instead of skipping
  // the check.
  bool seen = false;
  for (const json& o : dumped["objects"])
    if (o["key"] == "s") {
      EXPECT_EQ(o["components"][0]["fields"]["type"], "books");
      seen = true;
    }
  EXPECT_TRUE(seen);
  // This scene does not name the table; the name is still known because the table stays in the
  // engine as other assets do.
  ASSERT_TRUE(succeeded(loadText(e, R"({"objects": [
    {"id": "t", "components": [{"type": "Shelf", "fields": {"type": "books"}}]}]})")))
      << "the names stay for the run, as the table does";

  // The cases run in new engines that share the registry used above, and the list in the first
  // message has no "books": added names belong to the engine that read the table, not to the
  // registry. The other two rows keep numbers steady: a new name can't take pizza's 3, and "pizza"
  // can't be moved to 4.
  expectErrors({
      {R"({"objects": [{"id": "s", "components": [{"type": "Shelf", "fields": {"type": "comics"}}]}]})",
       "fixtures/scenes/T.json: $.objects[0].components[0].fields.type: unknown StackTpye \"comics\" (one of toys, cloths, pizza, none)"},
      {R"({"objects": [{"id": "h", "components": [{"type": "Holder", "fields": {"table": "@goods/taken.json"}}]}]})",
       "fixtures/goods/taken.json: $.fields.rows[0].value: StackTpye 3 is \"pizza\" already; \"comics\" needs a number of its own"},
      {R"({"objects": [{"id": "h", "components": [{"type": "Holder", "fields": {"table": "@goods/moved.json"}}]}]})",
       "fixtures/goods/moved.json: $.fields.rows[0].value: StackTpye \"pizza\" is 3 in the save files, not 4"},
  });
}

}  // namespace
}  // namespace sf::test
