/*
 * Gives every shop's row to whoever builds a list from them, found through the asking component's
 * scene; a component in no scene gets an empty list.
 */
#include "state/room_entry.h"

#include "platform/data/registry.h"
#include "platform/engine/scene.h"

namespace sf {

SF_REGISTER_TYPE(RoomEntry);

void RoomEntry::describe(TypeBuilder<RoomEntry>& t) {
  t.fields(SF_MEMBERS(isAvailable, roomOnner, roomWalls, courierGift, courierSpot));
}

std::vector<RoomEntry*> RoomEntry::inScene(const Component& from) {
  const Scene* s = from.object().scene();
  return s ? s->findAll<RoomEntry>() : std::vector<RoomEntry*>{};
}

}  // namespace sf
