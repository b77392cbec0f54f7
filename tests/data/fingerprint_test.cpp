// The replay's state check tells every change of a field apart, of every kind a field can be,
// in the group of that field alone, and a change undone gives the check it had.
#include <gtest/gtest.h>

#include <functional>

#include "platform/data/fingerprint.h"
#include "platform/data/loader.h"
#include "platform/engine/log.h"
#include "tests/data/test_types.h"
#include "tests/support/status.h"

namespace sf::test {
namespace {

// Six of each, so that every group holds more values than it shows as text: its hash tells.
std::string sixOfEach() {
  // These two come first and without a leading comma, so each object added in the loop can start
  // with one. They are two targets for workerPoint: it loads as "anchor", and a case moves it to
  // "other".
  std::string objects = R"({"id": "anchor"}, {"id": "other"})";
  for (int i = 0; i < 6; ++i) {
    const std::string n = std::to_string(i);
    // The undo functions below write these starting values back by hand (pizza, 4, "#anchor"), so
    // a value changed here must be changed there too.
    objects += R"(, {"id": "shelf)" + n + R"(", "components": [{"type": "Shelf", "fields": {"type": "pizza", "totalCapcity": 4,
                      "workerPoint": "#anchor", "self": "#shelf)" + n + R"("}}]})";
    // A room names its counter before that counter appears in the text, so the load has to accept
    // references to later objects. customerNo is left out, and its case relies on it starting at
    // 0.
    objects += R"(, {"id": "room)" + n + R"(", "components": [{"type": "RoomManager", "fields": {"rate": 1.5, "offset": [1, 2, 3],
                      "tint": [1, 0, 0, 1], "popup": "Popup", "outPositions": ["#anchor"],
                      "rooms": [{"theseStackContains": "toys", "cashCounter": "#counter)" + n + R"(",
                                 "stacks": [{"stack": "#shelf)" + n + R"(", "customerCapacity": 2}]}]}}]})";
    // Each button targets its own counter, so the lists of counter3 and counter4 differ. With
    // equal targets, swapping them would change nothing and the onClick case would fail.
    objects += R"(, {"id": "counter)" + n + R"(", "components": [{"type": "CashCounter", "fields": {"shelf": "#shelf)" + n + R"("}},
                      {"type": "Button", "fields": {"onClick": [{"target": "#counter)" + n + R"(/CashCounter", "op": "SetBilled", "arg": 3}]}},
                      {"type": "Holder", "fields": {"inventory": "@inventory/wallet.json", "items": ["@items/cash.json"]}},
                      {"type": "Dial", "fields": {"onTurn": [{"target": "#counter)" + n + R"(/CashCounter", "op": "Bill"}]}}]})";
  }
  return R"({"templates": {"Popup": {"id": "popup"}}, "objects": [)" + objects + "]}";
}

// The component of the object `key`, or of the fourth of its kind ("shelf" is "shelf3").
template <class T>
T* third(Engine& e, const std::string& key) {
  // Numbering starts at 0, so "shelf" becomes "shelf3", the fourth, while "shelf4" is used as it
  // stands. The key must not be empty, and the cast is there because isdigit is undefined for
  // negative char values.
  const bool numbered = std::isdigit(static_cast<unsigned char>(key.back()));
  return e.scene()->findByKey(numbered ? key : key + "3")->get<T>();
}

// The functions of a case capture nothing, so the id passes from change to undo through here. It
// holds one id, so a handler must be removed before another is added.
Event<>::Id listener = 0;  // a handler set in code, which a case adds and takes away

TEST(StateCheck, TellsEveryKindOfFieldApartInItsOwnGroup) {
  // The group is the type and field joined by a dot, exactly as the check names it. The undo has
  // to restore the loaded value in full, because the cases share one scene.
  struct Case {
    const char* group;
    std::function<void(Engine&)> change, undo;
  };
  // Fields with more than one way to differ have two cases: workerPoint gets another object, then
  // null; rooms gets a changed number deep inside, then a longer list. The popup is restored from
  // room4, which no case changes, and the onClick undo is the same swap again.
  const Case cases[] = {
      {"Shelf.totalCapcity", [](Engine& e) { third<Shelf>(e, "shelf")->totalCapcity = 5; },
       [](Engine& e) { third<Shelf>(e, "shelf")->totalCapcity = 4; }},
      {"Shelf.type", [](Engine& e) { third<Shelf>(e, "shelf")->type = StackTpye::cloths; },
       [](Engine& e) { third<Shelf>(e, "shelf")->type = StackTpye::pizza; }},
      {"Shelf.workerPoint", [](Engine& e) { third<Shelf>(e, "shelf")->workerPoint = e.scene()->findByKey("other"); },
       [](Engine& e) { third<Shelf>(e, "shelf")->workerPoint = e.scene()->findByKey("anchor"); }},
      {"Shelf.workerPoint", [](Engine& e) { third<Shelf>(e, "shelf")->workerPoint = nullptr; },
       [](Engine& e) { third<Shelf>(e, "shelf")->workerPoint = e.scene()->findByKey("anchor"); }},
      {"RoomManager.rate", [](Engine& e) { third<RoomManager>(e, "room")->rate = 1.25f; },
       [](Engine& e) { third<RoomManager>(e, "room")->rate = 1.5f; }},
      {"RoomManager.offset", [](Engine& e) { third<RoomManager>(e, "room")->offset.z = -3; },
       [](Engine& e) { third<RoomManager>(e, "room")->offset.z = 3; }},
      {"RoomManager.tint", [](Engine& e) { third<RoomManager>(e, "room")->tint.a = 0.5f; },
       [](Engine& e) { third<RoomManager>(e, "room")->tint.a = 1; }},
      {"RoomManager.rooms", [](Engine& e) { third<RoomManager>(e, "room")->rooms[0].stacks[0].customerCapacity = 3; },
       [](Engine& e) { third<RoomManager>(e, "room")->rooms[0].stacks[0].customerCapacity = 2; }},
      {"RoomManager.rooms", [](Engine& e) { third<RoomManager>(e, "room")->rooms[0].stacks.emplace_back(); },
       [](Engine& e) { third<RoomManager>(e, "room")->rooms[0].stacks.pop_back(); }},
      {"RoomManager.outPositions", [](Engine& e) { third<RoomManager>(e, "room")->outPositions.clear(); },
       [](Engine& e) { third<RoomManager>(e, "room")->outPositions = {e.scene()->findByKey("anchor")}; }},
      {"RoomManager.customerNo", [](Engine& e) { third<RoomManager>(e, "room")->customerNo = 1; },
       [](Engine& e) { third<RoomManager>(e, "room")->customerNo = 0; }},
      {"RoomManager.popup", [](Engine& e) { third<RoomManager>(e, "room")->popup = TemplateRef(); },
       [](Engine& e) { third<RoomManager>(e, "room")->popup = third<RoomManager>(e, "room4")->popup; }},
      {"CashCounter.shelf", [](Engine& e) { third<CashCounter>(e, "counter")->shelf = third<Shelf>(e, "shelf4"); },
       [](Engine& e) { third<CashCounter>(e, "counter")->shelf = third<Shelf>(e, "shelf"); }},
      {"Holder.items", [](Engine& e) { third<Holder>(e, "counter")->items[0] = nullptr; },
       [](Engine& e) { third<Holder>(e, "counter")->items[0] = e.assets().findAs<ItemAsset>("items/cash.json"); }},
      {"Button.onClick", [](Engine& e) { std::swap(third<Button>(e, "counter")->onClick, third<Button>(e, "counter4")->onClick); },
       [](Engine& e) { std::swap(third<Button>(e, "counter")->onClick, third<Button>(e, "counter4")->onClick); }},
      {"Dial.onTurn", [](Engine& e) { listener = third<Dial>(e, "counter")->onTurn.add([] {}); },
       [](Engine& e) { third<Dial>(e, "counter")->onTurn.remove(listener); }},
      {"Holder.enabled", [](Engine& e) { third<Holder>(e, "counter")->setEnabled(false); },
       [](Engine& e) { third<Holder>(e, "counter")->setEnabled(true); }},
  };
  Engine e;
  auto text = std::make_shared<const std::string>(sixOfEach());
  // The callback shares ownership of the text, so the text lives as long as the callback, but it
  // only refers to the engine.
  e.registerScene("T", [&e, text] { return sceneFileSource(e, SF_DATA_FIXTURES, "scenes/T.json", testRegistry(), text); });
  {
    LogCapture quiet;
    ASSERT_TRUE(succeeded(e.loadScene("T")));
  }
  Fingerprinter check(testRegistry());
  const StateFingerprint before = check.take(e);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    const std::string* was = groupValue(before, c.group);
    ASSERT_NE(was, nullptr);
    ASSERT_EQ(was->front(), '#') << "a hash, not the values as text";
    c.change(e);
    const StateFingerprint after = check.take(e);
    // The loop below pairs entries by index, so a change may neither add nor drop a group.
    ASSERT_EQ(after.size(), before.size());
    // These are EXPECTs so that a mismatch still reaches the undo. Other groups are compared
    // whole, name and value, which also catches a changed order.
    for (size_t i = 0; i < after.size(); ++i)
      if (after[i].first == c.group)
        EXPECT_NE(after[i].second, before[i].second);
      else
        EXPECT_EQ(after[i], before[i]);
    c.undo(e);
    // Comparing with the first state also ensures that the next case starts clean.
    EXPECT_EQ(check.take(e), before);
  }
}

}  // namespace
}  // namespace sf::test
