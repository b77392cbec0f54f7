#pragma once
// A shop's own row of the mall's lists: what the game manager's list of rooms and the
// courier's tables hold for it, written on the shop, so that a new shop is one more entry in
// the scene. The game manager and the courier build their lists from these rows, in the
// scene's order, when the designer data gives none.
#include <cstdint>
#include <vector>

#include "platform/engine/object.h"

namespace sf {

// The courier's gift while this many shops are open: from the first up to but not including
// the second.
struct cashRange {
  std::int32_t minCashGive = 0;  // cash; 0 or more
  std::int32_t maxCashGive = 0;  // cash; 0 or more
  SF_RECORD(cashRange, minCashGive, maxCashGive)
};

class RoomEntry : public Component {
  SF_COMPONENT(RoomEntry)
 public:
  static void describe(TypeBuilder<Self>& t);

  // ---- designer-set
  bool isAvailable = false;                    // open in a new game
  Handle<SceneObject> roomOnner;               // the pad that opens it; none for a shop open from the start
  std::vector<Handle<SceneObject>> roomWalls;  // what closes it while shut, each with its tween
  cashRange courierGift;                       // cash the courier offers once this is the last shop opened
  Handle<SceneObject> courierSpot;             // where the courier waits in this shop

  // The rows of the running scene, in its order.
  static std::vector<RoomEntry*> inScene(const Component& from);
};

}  // namespace sf
