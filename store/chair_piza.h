#pragma once
// A seat by a pizza shelf: a waiting pizza customer sits here and stands up when done.
#include "platform/engine/object.h"

namespace sf {

class Customer;
class Animator;

class ChairPiza : public Component {
  SF_COMPONENT(ChairPiza)
 public:
  static void describe(TypeBuilder<Self>& t);

  Customer* customer = nullptr;
  Animator* CustomerAnim = nullptr;
  SceneObject* sitPoint = nullptr;
  SceneObject* customerChild = nullptr;

  void onTriggerStay(Collider& other) override;

 private:
  void standUp();
};

}  // namespace sf
