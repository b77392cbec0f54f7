#pragma once
// How rooms and counters talk to a customer.
#include "platform/engine/object.h"

namespace sf {

class InventoryStack;
class CustomerQueue;

class IObserver {
 public:
  virtual ~IObserver() = default;
  virtual void Notify() = 0;
  virtual void PositionSetter(SceneObject* pos) = 0;
  virtual void PositionConsumed(int room, int stack, int posNo) = 0;
  virtual void Outpostitions(SceneObject* pos) = 0;
  virtual void GoinGout() = 0;
  virtual void StackSetter(InventoryStack* stack, CustomerQueue* counter) = 0;
};

}  // namespace sf
