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

  Handle<Customer> customer;
  Handle<Animator> CustomerAnim;
  Handle<SceneObject> sitPoint;
  Handle<SceneObject> customerChild;

  void onTriggerStay(Collider& other) override;

 private:
  void standUp();
};

}  // namespace sf
