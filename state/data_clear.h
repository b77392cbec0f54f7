#pragma once
// The reset: deletes every save file of the game when it is first activated. Switched on during
// play, it does so at the end of that frame and then starts its scene again, as a new game
// (the first-play grant stays given).
#include <string>
#include <vector>

#include "platform/engine/asset.h"
#include "platform/engine/object.h"
#include "state/records/records.h"
#include "state/saving.h"
#include "state/tutorial_link.h"

namespace sf {

class GameManager;
class InventoryObject;

class DataClear : public Component {
  SF_COMPONENT(DataClear)
 public:
  static void describe(TypeBuilder<Self>& t);

  Handle<GameManager> gm;
  std::vector<Handle<SavingBehaviour>> upgrades;  // the staff upgrade stations
  Handle<SavingBehaviour> playerUpgrade;           // the player upgrade list
  std::vector<Handle<SavingBehaviour>> roomManagers;
  std::vector<InventoryObject*> inventoryObjects;
  Handle<TutorialLink> tutmanager;
  std::vector<std::string> savePaths;

  void onFirstActivated() override;

 private:
  void clearAll();
};

// A designer data asset holding a room's record with its own file.
class RoomManagerS : public Asset, public SavingBehaviour {
  SF_ASSET(RoomManagerS)
 public:
  static void describe(TypeBuilder<Self>& t);

  std::string savePath;
  RoomSlotSaving room;

  void onLoaded() override;
  void Save() const;
  // Restores each shelf's unlocked flag, section by section, over the asset's own counts.
  void Load();
  void Clear() override;
  const std::string& saveFile() const override;
};

}  // namespace sf
