#pragma once
// A room of the mall: its sections, which shelves and counters are unlocked, the room's own
// save file, and where its customers stand.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "state/records/records.h"
#include "state/saving.h"
#include "store/section_worker.h"

namespace sf {

class InventoryStack;
class CustomerQueue;
class Customer;
class IObserver;

// One shelf of a section.
struct SubStacks {
  SF_RECORD(SubStacks, stack, isAvailable, onner, customerCapacity)
  Handle<InventoryStack> stack;
  bool isAvailable = false;
  Handle<SceneObject> onner;  // the shelf's unlock pad; may be absent
  std::int32_t customerCapacity = 0;  // customers the room takes in more once the shelf is open
};

// One section: a goods kind with its shelves, counter, worker and container anchors.
struct Stacks {
  // `worker` joins the section's fields with the workers.
  SF_RECORD(Stacks, theseStackContains, stacks, cashCounter, cashOnner, isCounterAvailable, worker, containerPos)
  StackTpye theseStackContains = StackTpye::toys;
  std::vector<SubStacks> stacks;
  Handle<CustomerQueue> cashCounter;
  Handle<SceneObject> cashOnner;  // the counter's unlock pad; may be absent
  bool isCounterAvailable = false;
  Handle<SectionWorker> worker;  // hired or not
  std::vector<Handle<SceneObject>> containerPos;
};

class RoomManager : public Component, public SavingBehaviour {
  SF_COMPONENT(RoomManager)
 public:
  static void describe(TypeBuilder<Self>& t);

  Handle<RoomManager> room;
  RoomSlotSaving saving;
  std::string savePath;
  std::vector<Stacks> rooms;
  std::int32_t customerNo = 0;
  std::int32_t maxCustomersCapicity = 0;      // customers; read by nothing
  std::int32_t currentCustomersCapicity = 0;  // customers in the room at once at most; open shelves add theirs
  std::vector<Handle<IObserver>> cust;
  std::vector<Handle<Customer>> customerss;  // placed in the room, in the order they came
  std::vector<Handle<SceneObject>> outPositions;
  Handle<SceneObject> spawner;
  bool turnByTurnOnnerStacks = false;
  std::string displayName;  // the shop as the player knows it ("Clothes shop"), for the balance report
  std::int32_t currentStackUnlockedNo = 0;
  std::int32_t totalStacks = 0;
  std::vector<std::int32_t> randomList;

  void onCreated() override;
  void onFirstActivated() override;

  void StackUnlocked(int roomNo, int StackNo);

  void Save();
  void Load();
  void Clear() override;
  const std::string& saveFile() const override { return savePath; }

  // ---- customer placement (room_customers.cpp)
  // One free standing place found while placing a customer.
  struct SpawningSlots {
    SF_RECORD(SpawningSlots, roomNo, stackNo, positionNo, isAvailable)
    std::int32_t roomNo = 0;
    std::int32_t stackNo = 0;
    std::int32_t positionNo = 0;
    bool isAvailable = true;
  };
  std::vector<SpawningSlots> slots;

  void AddCustomers(Customer* customer);
  void CustomerSetter();
  void RemoveCustomer(Customer* customer);
  void CustomerPosChanger(Customer* customer);

 private:
  bool breaking = false;

 public:
  // ---- end of customer placement

 private:
  // The saved flag of shelf j of section i (false when the record is shorter than the room).
  bool savedShelf(size_t i, size_t j) const;
  bool savedCounter(size_t i) const;
};

}  // namespace sf
