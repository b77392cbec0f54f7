// A scene built from its kept form is the scene its files build, in memory and from a cache
// store, and a kept form that no longer fits its files is never used.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "platform/data/dump.h"
#include "platform/data/loader.h"
#include "platform/data/scene_cache.h"
#include "platform/engine/log.h"
#include "tests/data/test_types.h"
#include "tests/support/status.h"

namespace sf::test {
namespace {

namespace fs = std::filesystem;

const Registry& reg() { return testRegistry(); }

// Searches from position 0 only, so a line matches when it begins with `start`. Callers can then
// leave out the end of a line, such as the entry name after "scene-".
bool saidLike(const LogCapture& log, std::string_view start) {
  for (const std::string& t : log.texts())
    if (t.rfind(start, 0) == 0) return true;
  return false;
}

// Keeps entries in memory so that several launches in one test can share them through a
// shared_ptr. A later launch with a new engine then finds what an earlier one wrote, as a second
// run of the game would.
class MemoryStore : public CacheStore {
 public:
  std::optional<std::vector<std::uint8_t>> read(std::string_view name) const override {
    // The map's key is std::string, so the view is copied for the lookup. A missing name gives
    // nullopt, which differs from an entry that is present but empty.
    auto it = entries.find(std::string(name));
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }
  bool write(std::string_view name, std::span<const std::uint8_t> bytes) const override {
    // assign replaces the whole of an entry with the same name, so a form that is kept anew leaves
    // nothing of the old bytes behind.
    entries[std::string(name)].assign(bytes.begin(), bytes.end());
    return true;
  }
  // Mutable because write is const in the interface. Public so that a test can damage the stored
  // bytes in place between two launches.
  mutable std::map<std::string, std::vector<std::uint8_t>> entries;
};

// Every kind of field: templates with parameters and overrides, records, references to
// objects, components, interfaces and a kept object, assets, handlers of every argument, an
// event, value handlers, a template field, and a kind of goods a table adds.
const char* kEvery = R"({
  "uses": ["templates/store.json"],
  "templates": {"Popup": {"id": "popup", "name": "Popup",
                          "components": [{"type": "Shelf", "fields": {"self": "#popup", "workerPoint": "#anchor"}}]}},
  "objects": [
    {"id": "anchor"},
    {"id": "room", "name": "Room A", "tag": "room", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": 2,
     "components": [{"type": "RoomManager", "fields": {
       "rate": 1.5, "open": true, "offset": [0.5, 0, -1], "tint": "#ff000080", "popup": "Popup",
       "outPositions": ["#exit1", "#keeper"],
       "rooms": [{"theseStackContains": "pizza", "cashCounter": "#counter",
                  "stacks": [{"stack": "#shelfA/Shelf", "isAvailable": true, "onner": "#pad", "customerCapacity": 3},
                             {"stack": null}]}]}}],
     "children": [{"id": "exit1", "position": [0, 0, 1]}]},
    {"id": "shelfA", "template": "Shelf", "params": {"kind": "pizza"}, "position": [5, 0, 0],
     "overrides": {"spot": {"position": [0, 0, 2]}}},
    {"id": "pad", "active": false},
    {"id": "shopper", "components": [{"type": "Customer", "fields": {"customerWants": "books"}}]},
    {"id": "counter", "components": [{"type": "Collider", "fields": {"isTrigger": true, "shape": "sphere"}},
                                     {"type": "CashCounter", "enabled": false,
                                      "fields": {"cust": ["#shopper", "#shopper/Customer"], "shelf": "#shelfA/Shelf"}}]},
    {"id": "holder", "components": [{"type": "Holder", "fields": {"inventory": "@inventory/wallet.json",
                                                                   "items": ["@items/cash.json", null],
                                                                   "table": "@goods/kinds.json"}}]},
    {"id": "buttons", "components": [{"type": "Button", "fields": {"onClick": [
      {"target": "#counter/CashCounter", "op": "Bill"},
      {"target": "#counter/CashCounter", "op": "SetBilled", "arg": 7},
      {"target": "#counter/CashCounter", "op": "SetSpeed", "arg": 2},
      {"target": "#counter/CashCounter", "op": "Say", "arg": "hi"},
      {"target": "#counter/CashCounter", "op": "Point", "arg": "#pad"},
      {"target": "#pad", "op": "setActive", "arg": true}, null]}}]},
    {"id": "dial", "components": [{"type": "Dial", "fields": {
      "onTurn": [{"target": "#counter/CashCounter", "op": "Bill"}],
      "onValue": [{"target": "#dial/Dial", "op": "Turned"}, {"target": "#counter/CashCounter", "op": "Bill"}]}}]}
  ]})";

// A copy of the loader's fixtures with the scene above, which a test may change.
struct Assets {
  // The process id and the test's name keep test processes that run side by side apart. Two Assets
  // alive at once in one test would share this folder, and the second would wipe the first one's
  // files.
  std::string dir = (fs::temp_directory_path() / ("sf-scene-cache-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                        .string();
  Assets() {
    // Clears what a run that broke off may have left under the same name, since a copy without an
    // overwrite option fails on files that already exist.
    fs::remove_all(dir);
    fs::copy(SF_DATA_FIXTURES, dir, fs::copy_options::recursive);
    write("scenes/Every.json", kEvery);
  }
  // The folder goes with this object, so a Launch that may still read templates from it has to be
  // destroyed first. The tests declare Assets before their launches for that reason.
  ~Assets() { fs::remove_all(dir); }
  // The stream is a temporary that closes at the end of the statement, so the whole text is on
  // disk before the next load reads it.
  void write(const std::string& rel, const std::string& text) const { std::ofstream(dir + "/" + rel) << text; }
  // Changes the first occurrence only. The assertion makes a fixture that no longer holds `from`
  // fail the test, where otherwise the file would stay as it was. It leaves just this function, so
  // the caller still runs on.
  void replace(const std::string& rel, const std::string& from, const std::string& to) const {
    std::ifstream in(dir + "/" + rel);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(text.find(from), std::string::npos);
    text.replace(text.find(from), from.size(), to);
    write(rel, text);
  }
};

// A launch of a game on these assets: the menu first, an object kept across loads, then `scene`.
struct Launch {
  Engine e;
  LogCapture log;
  Status loaded;
  // Services are set before the first load, so both loads run with them. With `keep` false the
  // SceneCache service is cleared, which gives the launch built from the files that the others are
  // compared with.
  Launch(const Assets& a, std::shared_ptr<MemoryStore> store, bool keep = true, bool keeper = true,
         const std::string& scene = "Every") {
    registerSceneFiles(e, a.dir, reg());
    if (!keep) e.setService<SceneCache>(nullptr);
    if (store) e.setService<CacheStore>(store);
    EXPECT_TRUE(succeeded(e.loadScene("Menu")));
    // The keeper is made while Menu is loaded and survives the load that follows. The Every scene
    // names "#keeper" in outPositions, so without this object its load fails.
    if (keeper) {
      SceneObject* k = e.create("keeper");
      k->setKey("keeper");
      k->keepAcrossLoads();
    }
    // Stored and not checked here, because one case expects this load to fail.
    loaded = e.loadScene(scene);
  }
  nlohmann::json dump() const { return dumpState(e, reg()); }
  // Calls every handler the scene has.
  void press() {
    // Called in their listed order, the button's handlers take `billed` from 0 to 1 and then set
    // it to 7; the dial's two calls of Bill make it 8 and 9.
    e.scene()->findByKey("buttons")->get<Button>()->click();
    Dial* d = e.scene()->findByKey("dial")->get<Dial>();
    d->onTurn.raise();
    // Unlike Button::click, this loop does not skip empty functions, and calling one throws. The
    // scene's onValue list must therefore hold no null, though its onClick list has one.
    for (auto& f : d->onValue) f(0.25f);
  }
};

// Compares three launches on the same assets: `files` without a cache, `first`, which fills the
// store, and `second`, which reads from it. They stay alive together so that later steps can be
// done to two of them and compared again.
TEST(KeptForms, BuildWhatTheFilesBuild) {
  Assets a;
  auto store = std::make_shared<MemoryStore>();
  Launch files(a, nullptr, false);
  ASSERT_TRUE(succeeded(files.loaded));
  // Taken before any handler is pressed, since press changes the scene that `files` holds.
  const nlohmann::json built = files.dump();

  Launch first(a, store);
  ASSERT_TRUE(succeeded(first.loaded));
  EXPECT_TRUE(saidLike(first.log, "the loaded form of scenes/Every.json is kept in scene-"));
  EXPECT_EQ(first.dump(), built);

  Launch second(a, store);
  ASSERT_TRUE(succeeded(second.loaded));
  EXPECT_TRUE(saidLike(second.log, "scenes/Every.json built from its loaded form kept in scene-"));
  EXPECT_EQ(second.dump(), built);
  auto* wallet = second.e.assets().findAs<InventoryObject>("inventory/wallet.json");
  ASSERT_NE(wallet, nullptr);
  // The asset's onLoaded has to run exactly once in this launch too, although its scene came from
  // the kept form.
  EXPECT_EQ(wallet->loaded, 1);
  // Compares addresses: the slot must point to the very asset that the engine finds by name, not
  // to an equal copy.
  EXPECT_EQ(wallet->Items[0].item, second.e.assets().findAs<ItemAsset>("items/cash.json"));
  ASSERT_NE(second.e.assets().addedNames("StackTpye"), nullptr) << "the table's names are the run's";
  // "books" is no enumerator of StackTpye; its number comes from the goods table. The shopper
  // wants books, so a launch from the kept form must have the table's names as well.
  EXPECT_EQ(second.e.assets().addedNames("StackTpye")->at("books"), 11);

  // Handlers call what the files' handlers call.
  files.press();
  second.press();
  EXPECT_EQ(second.dump(), files.dump());
  EXPECT_EQ(second.e.scene()->findByKey("dial")->get<Dial>()->turned, 0.25f);

  // The template field places copies from the scene's files, read when first needed.
  for (Launch* l : {&files, &second}) {
    const Result<SceneObject*> copy = l->e.scene()->findByKey("room")->get<RoomManager>()->popup.instantiate(l->e, nullptr);
    ASSERT_TRUE(succeeded(copy));
    // The template's "#anchor" must lead to the anchor in this launch's own scene, so each copy is
    // checked against its own engine.
    EXPECT_EQ((*copy)->get<Shelf>()->workerPoint, l->e.scene()->findByKey("anchor"));
  }
  EXPECT_EQ(second.dump(), files.dump());

  // A return to the scene is built from memory, as the files would build it again.
  for (Launch* l : {&files, &second}) {
    ASSERT_TRUE(succeeded(l->e.loadScene("Menu")));
    // Drops the lines of the earlier loads, so the line looked for below can only come from the
    // return to the scene.
    l->log.clear();
    ASSERT_TRUE(succeeded(l->e.loadScene("Every")));
  }
  EXPECT_TRUE(saidLike(second.log, "scenes/Every.json built from its loaded form kept in memory"));
  EXPECT_EQ(second.dump(), files.dump());
}

// What the entry of a scene looks like to whoever damages it: the magic, the body's length and
// checksum, the body.
void cutShort(std::vector<std::uint8_t>& entry) {
  constexpr std::size_t kHead = 24;
  // Keeps three fifths of the body: an entry of 1024 bytes has a body of 1000, of which 600 stay,
  // so 624 remain. The entry must hold at least the 24 bytes of the head, or the unsigned
  // subtraction wraps.
  entry.resize(kHead + (entry.size() - kHead) * 3 / 5);
  // Length and checksum are taken from the shortened body and written over the old ones at bytes 8
  // and 16. The head then agrees with the body, and it is the reading of the body that has to
  // notice the missing end.
  const std::uint64_t size = entry.size() - kHead;
  const std::uint64_t sum = contentHash(std::as_bytes(std::span(entry).subspan(kHead)));
  std::memcpy(entry.data() + 8, &size, 8);
  std::memcpy(entry.data() + 16, &sum, 8);
}

TEST(KeptForms, AreNotUsedOnceTheyNoLongerFit) {
  struct Case {
    const char* what;
    // Runs between the launch that fills the store and the one under test, and may alter the asset
    // files or, through the reference, the stored entry itself.
    std::function<void(const Assets&, std::vector<std::uint8_t>&)> change;
    const char* line;
    bool keeper = true;
  };
  // Both file edits keep the file's length, so a check of sizes alone would miss them. The flipped
  // bit is in the last byte of the body while the stored checksum stays as it was. The last case
  // damages nothing: only the launch differs, having no keeper.
  const Case cases[] = {
      {"a template file changed",
       [](const Assets& a, auto&) { a.replace("templates/store.json", "\"capacity\": 10", "\"capacity\": 12"); },
       "the loaded form of scenes/Every.json is out of date (templates/store.json has changed)"},
      {"an asset file changed", [](const Assets& a, auto&) { a.replace("inventory/wallet.json", "40", "41"); },
       "the loaded form of scenes/Every.json is out of date (inventory/wallet.json has changed)"},
      {"a byte of the entry changed", [](const Assets&, auto& entry) { entry.back() ^= 0x40; },
       "the loaded form of scenes/Every.json kept in scene-"},
      {"the entry cut short, its checksum made to fit", [](const Assets&, auto& entry) { cutShort(entry); },
       "the loaded form of scenes/Every.json does not read ("},
      {"an object it refers to is not kept here", [](const Assets&, auto&) {},
       "the loaded form of scenes/Every.json does not read (no object \"keeper\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Assets a;
    auto store = std::make_shared<MemoryStore>();
    { Launch first(a, store); }
    // Must stop the test here, because operator[] below would otherwise create an empty entry, and
    // the changes would reach into bytes that do not exist.
    ASSERT_EQ(store->entries.count(SceneCache(a.dir).entryName("scenes/Every.json")), 1u);
    c.change(a, store->entries[SceneCache(a.dir).entryName("scenes/Every.json")]);
    Launch next(a, store, true, c.keeper);
    EXPECT_TRUE(saidLike(next.log, c.line));
    // The prefix ends before "kept in", so it rules out a build from memory as well as one from
    // the store.
    EXPECT_FALSE(saidLike(next.log, "scenes/Every.json built from its loaded form"));
    if (!c.keeper) {
      // The files then say what is wrong, as they always would.
      EXPECT_EQ(next.loaded.error().message(), fs::path(a.dir).filename().string() +
                                                   "/scenes/Every.json: $.objects[1].components[0].fields.outPositions[1]: "
                                                   "no object \"keeper\" in the scene");
      // The load failed, so there is no scene to compare or to keep anew.
      continue;
    }
    ASSERT_TRUE(succeeded(next.loaded));
    Launch files(a, nullptr, false);
    // The reference is launched after the change, so in the file cases both sides must show the
    // new value, such as a capacity of 12.
    EXPECT_EQ(next.dump(), files.dump());
    // Kept anew, and used by the next launch.
    Launch after(a, store);
    // Shows that the launch before replaced the unusable entry and did not merely pass over it.
    EXPECT_TRUE(saidLike(after.log, "scenes/Every.json built from its loaded form kept in scene-"));
    EXPECT_EQ(after.dump(), files.dump());
  }
}

}  // namespace
}  // namespace sf::test
