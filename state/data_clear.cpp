#include "state/data_clear.h"

#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/save/file_io.h"
#include "state/game_manager.h"
#include "state/inventory.h"
#include "state/saving.h"

#include <set>

namespace sf {

SF_REGISTER_TYPE(DataClear);
SF_REGISTER_TYPE(RoomManagerS);

void DataClear::describe(TypeBuilder<DataClear>& t) {
  t.fields(SF_MEMBERS(gm, tutmanager, upgrades, playerUpgrade, roomManagers, inventoryObjects))
      .state(SF_MEMBERS(savePaths));
}

void RoomManagerS::describe(TypeBuilder<RoomManagerS>& t) {
  t.fields(SF_MEMBERS(savePath)).unit("save file").unique().fields(SF_MEMBERS(room));
}

void RoomManagerS::onLoaded() { saving::registerOwner(*this); }

void DataClear::onFirstActivated() {
  // Switched on with its scene: nothing has played on the files yet.
  if (engine().sceneStarting()) return clearAll();
  // Switched on in play: every behaviour holds what the files held. The files go once this
  // frame's hooks and checks are done, and the scene starts again from what is left, so nothing
  // plays on, or saves again, counts whose records are gone.
  atFrameEnd([this] {
    clearAll();
    const Scene* s = engine().scene();
    if (!s || !engine().hasScene(s->name())) return;
    // Inside a frame the load only waits for the frame's end; it cannot fail here.
    if (Status st = engine().loadScene(s->name()); !st) Log::errorf("reset: {}", st.error().message());
  });
}

void DataClear::clearAll() {
  for (SavingBehaviour* station : upgrades) {
    if (!station) continue;
    savePaths.push_back(station->saveFile());
    station->Clear();
  }
  if (playerUpgrade) {
    playerUpgrade->Clear();
    savePaths.push_back(playerUpgrade->saveFile());
  }
  if (gm) savePaths.push_back(gm->savePath);
  if (tutmanager) savePaths.push_back(tutmanager->saveFile());
  if (gm) gm->Clear();
  if (tutmanager) tutmanager->Clear();
  for (InventoryObject* inv : inventoryObjects) {
    if (!inv) continue;
    // The wallet emptied is cash gone, booked so that the counts still add up to it.
    bookWallet(engine(), gm && inv == gm->cashInventory ? inv : nullptr, Spending::other, [inv] { inv->Clear(); });
    savePaths.push_back(inv->savePath);
  }
  for (SavingBehaviour* room : roomManagers) {
    if (!room) continue;
    room->Clear();
    savePaths.push_back(room->saveFile());
  }
  // Then every other saving object the game has loaded, so that no file outlives the reset
  // for want of a line in the lists above.
  std::set<const SavingBehaviour*> listed;
  for (SavingBehaviour* station : upgrades) listed.insert(station);
  listed.insert(playerUpgrade.get());
  listed.insert(gm.get());
  listed.insert(tutmanager.get());
  for (InventoryObject* inv : inventoryObjects) listed.insert(inv);
  for (SavingBehaviour* room : roomManagers) listed.insert(room);
  for (SavingBehaviour* owner : saving::owners(engine())) {
    if (listed.count(owner) || owner->saveFile().empty()) continue;
    auto* inv = dynamic_cast<InventoryObject*>(owner);
    const bool wallet = inv && gm && inv == gm->cashInventory;
    bookWallet(engine(), wallet ? inv : nullptr, Spending::other, [owner] { owner->Clear(); });
    savePaths.push_back(owner->saveFile());
  }
  for (const std::string& p : savePaths) {
    // A file already gone counts as deleted; one still there is not reported as deleted.
    const auto file = saving::fileFor(p);
    if (!file) continue;
    if (const Result<bool> r = save::removeFile(*file); !r) {
      Log::errorf("reset: {}", r.error().message());
      continue;
    }
    Log::info("File Deleted");
  }
}

void RoomManagerS::Save() const { saving::save(savePath, room); }

void RoomManagerS::Load() {
  if (auto saved = saving::load<RoomSlotSaving>(savePath)) saving::overlayShelfFlags(room, *saved);
}

void RoomManagerS::Clear() { saving::clear(savePath); }

const std::string& RoomManagerS::saveFile() const { return savePath; }

}  // namespace sf
