/*
 * Seats a customer who stays in the chair's trigger, once their set reports arrival and until
 * shopping is done. The first child carries the Animator and is the part moved to sitPoint;
 * standUp puts it back at its parent's origin. The trigger callback drives all of it.
 */
#include "store/chair_piza.h"

#include "platform/data/registry.h"
#include "platform/engine/physics.h"
#include "platform/services/animator.h"
#include "platform/services/nav_agent.h"
#include "store/customer.h"

namespace sf {

SF_REGISTER_TYPE(ChairPiza);

void ChairPiza::describe(TypeBuilder<ChairPiza>& t) {
  t.fields(SF_MEMBERS(sitPoint))
      .state(SF_MEMBERS(customer, CustomerAnim, customerChild));
}

void ChairPiza::standUp() {
  if (!CustomerAnim) return;
  CustomerAnim->setBool("sitting", false);
  if (customerChild) customerChild->setLocalPosition(Vec3(0.f));
}

void ChairPiza::onTriggerStay(Collider& other) {
  if (other.object().tag != "customer") return;
  Customer* c = other.object().get<Customer>();
  if (!c) return;
  customer = c;
  if (c->set && c->set->hasReached() && !c->doneShopping) {
    const auto& kids = c->object().children();
    customerChild = kids.empty() ? nullptr : kids.front();
    CustomerAnim = customerChild ? customerChild->get<Animator>() : nullptr;
    if (CustomerAnim) {
      CustomerAnim->setBool("sitting", true);
      if (sitPoint) customerChild->setPosition(sitPoint->position());
    }
  } else {
    standUp();
  }
  // standUp needs CustomerAnim, so the pointers are cleared only after it; later calls then return
  // early until someone sits again.
  if (c->doneShopping) {
    standUp();
    customer = nullptr;
    CustomerAnim = nullptr;
  }
}

}  // namespace sf
