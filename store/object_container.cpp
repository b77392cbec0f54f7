/*
 * Shows a pile of goods that picks thin from the top index down and a delayed refill restores.
 * currentObjNo is the index of the top unit still shown, not a count: maxObjs - 1 means full and
 * -1 means empty. Picking hides that unit, steps the index down and starts a refill unless one is
 * pending.
 */
#include "store/object_container.h"

#include "platform/data/registry.h"
#include "state/goods.h"

#include <algorithm>

#include "state/tutorial_link.h"

namespace sf {

SF_REGISTER_TYPE(ObjectContainer);

void ObjectContainer::describe(TypeBuilder<ObjectContainer>& t) {
  t.fields(SF_MEMBERS(objectContainedType, maxObjs, objs, spawnpoint, tutorialLink, tutTaskNo, goods))
      .field(SF_MEMBER(maxObjs)).unit("units").min(0)
      .state(SF_MEMBERS(currentObjNo, refiilling))
      .ops(SF_MEMBERS(ObjectOnner, ObjectRemover, ObjectReOnner));
}

void ObjectContainer::showAtMarker(std::int32_t i) {
  if (i < 0 || static_cast<size_t>(i) >= objs.size() || !objs[static_cast<size_t>(i)]) return;
  SceneObject* o = objs[static_cast<size_t>(i)];
  // A unit without a marker is still shown, at the position it already has.
  if (static_cast<size_t>(i) < spawnpoint.size() && spawnpoint[static_cast<size_t>(i)]) {
    const SceneObject* m = spawnpoint[static_cast<size_t>(i)];
    o->setPosition(m->position());
    o->setRotation(m->rotation());
  }
  o->setActive(true);
}

void ObjectContainer::onFirstActivated() {
  if (goods) dressGoods(objs, goods->find(objectContainedType));
  ObjectOnner();
  currentObjNo = maxObjs - 1;
}

void ObjectContainer::ObjectOnner() {
  for (std::int32_t i = 0; i < maxObjs; ++i) showAtMarker(i);
}

void ObjectContainer::ObjectRemover() {
  if (tutorialLink) tutorial::report(tutTaskNo);
  // Carriers get their unit whatever the pile shows; an empty pile just stays empty (-1).
  if (currentObjNo >= 0) {
    if (static_cast<size_t>(currentObjNo) < objs.size() && objs[static_cast<size_t>(currentObjNo)])
      objs[static_cast<size_t>(currentObjNo)]->setActive(false);
    --currentObjNo;
  }
  // Picks made while a refill is pending do not restart the delay or schedule a second one.
  if (!refiilling) {
    refiilling = true;
    schedule("ObjectReOnner", kRefillDelay, [this] { ObjectReOnner(); });
  }
}

void ObjectContainer::ObjectReOnner() {
  if (currentObjNo >= maxObjs) return;
  // With maxObjs 5 and two picks, currentObjNo is 2, so units 2 to 4 are placed and shown again;
  // an empty pile at -1 starts from 0.
  for (std::int32_t i = std::max(currentObjNo, 0); i < maxObjs; ++i) showAtMarker(i);
  currentObjNo = maxObjs - 1;
  refiilling = false;
}

}  // namespace sf
