#pragma once
// The pile of cash pieces beside a counter: takings are laid on a fixed grid, the player
// collects them into the wallet, and the count survives restarts in the stack's own record.
#include <cstdint>
#include <vector>

#include "platform/engine/object.h"

namespace sf {

class ItemObject;
class InventoryObject;
class ParticleEffect;

class CashStack : public Component {
  SF_COMPONENT(CashStack)
 public:
  static void describe(TypeBuilder<Self>& t);

  static constexpr int kPieceValue = 250;  // cash a collected piece adds to the wallet

  bool AutoCashInsert = false;
  Handle<SceneObject> cashPrefab;
  Vec3 stackOffset{0.1f, 0.1f, 0.f};  // metres between pieces: x per column, y per row
  float zVal = 0;  // metres between two lines of a level
  std::int32_t rows = 5;     // levels of the pile, each of four lines
  std::int32_t columns = 5;  // pieces in a line
  std::int32_t currentCash = 0;
  std::int32_t currentCapacity = 0;  // pieces the stack holds at most; set by its counter's level
  std::vector<Vec3> stackPositions;
  std::vector<Handle<SceneObject>> cash;
  float time = 0;
  float removingTime = 0.1f;  // seconds between two pieces collected
  bool removing = false;
  Handle<SceneObject> cashHud;
  ItemObject* item = nullptr;
  InventoryObject* inventory = nullptr;
  Handle<ParticleEffect> pickUpEffect;  // plays while the player takes pieces (the player's own)

  void onFirstActivated() override;
  void onFrame() override;
  void onTriggerStay(Collider& other) override;
  void onTriggerLeave(Collider& other) override;

  void CashOnner();
  void AddCash(int amount);
  void RemoveCash(SceneObject* player);

  const Vec3& startPosition() const { return startPosition_; }

 private:
  Routine autoInsert();
  // Puts piece i on its grid place, world-aligned; false when the piece or place is missing.
  bool placePiece(std::int32_t i);
  void saveRecord(bool add);

  Vec3 startPosition_{0.f};
};

// A loose cash piece: the player walking into it switches it off. It credits nothing.
class Cash : public Component {
  SF_COMPONENT(Cash)
 public:
  void onTriggerEnter(Collider& other) override;
};

}  // namespace sf
