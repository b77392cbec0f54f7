#pragma once
// A shelf: goods of one kind, shown as pre-placed visuals, counted in the shelf's own record.
#include <cstdint>
#include <vector>

#include "platform/engine/object.h"
#include "state/records/records.h"

namespace sf {

class ItemObject;
class GoodsKinds;
class InventoryObject;

// One standing place of a customer at a shelf.
struct Slots {
  SF_RECORD(Slots, isAvailable, point)
  bool isAvailable = true;
  Handle<SceneObject> point;
};

class InventoryStack : public Component {
  SF_COMPONENT(InventoryStack)
 public:
  static void describe(TypeBuilder<Self>& t);

  StackTpye type = StackTpye::toys;
  ItemObject* item = nullptr;
  InventoryObject* inventory = nullptr;
  std::int32_t totalCapcity = 0;  // units the shelf holds; at most as many as its visuals
  std::int32_t capcityUsed = 0;   // units on it now; 0..totalCapcity
  bool fullCapcity = false;
  bool itemAvailaible = false;
  std::vector<Handle<SceneObject>> stackOjects;
  std::vector<Slots> points;
  Handle<SceneObject> workerPoint;
  bool tutorialLink = false;
  std::int32_t tutTaskNo = 0;  // tutorial task reported when stocked (with tutorialLink)
  GoodsKinds* goods = nullptr;  // the goods table: its kind's item (when none is set) and look

  void onFirstActivated() override;
  void onFrame() override;

  void ObjectsOnStart();
  void CapicityChecker();
  void AddObject();
  void RemoveObject();

 private:
  // Shows or hides visual i when there is one; a count the visuals cannot show is logged once.
  void showVisual(std::int32_t i, bool on);
  void complainOnce(const char* what);
  bool complained_ = false;
};

// A carrier's drop: one unit onto the shelf, added to the carrier's count `by` when the
// shelf had room for it.
void stockShelf(InventoryStack& shelf, int& by);

}  // namespace sf
