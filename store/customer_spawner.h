#pragma once
// Lets one pooled customer into its room every few seconds, while the room has room for it.
#include <cstdint>
#include <vector>

#include "platform/engine/object.h"

namespace sf {

class RoomManager;
class Customer;

class CustomerSpawner : public Component {
  SF_COMPONENT(CustomerSpawner)
 public:
  static void describe(TypeBuilder<Self>& t);

  Handle<RoomManager> roomManager;
  std::vector<Handle<Customer>> customers;  // the room's pool
  double wait = 3.0;  // seconds between two attempts

  void onFirstActivated() override;

  void spwan();
  // Index of a randomly drawn inactive pooled customer, or -1 when every one is active.
  int GetCustomer();

 private:
  Routine spawnRoutine();
  std::int32_t c = 0;
  bool breakk = false;
};

}  // namespace sf
