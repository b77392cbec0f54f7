#include "state/game_manager.h"

#include <cmath>
#include <limits>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/services/device.h"
#include "platform/save/file_io.h"
#include "platform/services/data_folder.h"
#include "platform/services/preferences.h"
#include "platform/ui/tween.h"
#include "platform/ui/widgets.h"
#include "state/play_ads.h"
#include "state/room_entry.h"
#include "state/saving.h"
#include "state/sound_link.h"
#include "state/stats.h"

namespace sf {

SF_REGISTER_TYPE(GameManager);

void GameManager::describe(TypeBuilder<GameManager>& t) {
  t.fields(SF_MEMBERS(tutorialManger, player, playerCoinText, roomManagers, turnbyturnOnner, savePath, item, cashInventory,
                      cashMan, customerUpgradeBtn, playerUpgradeBtn, mainCam, otherCam, VendingMachines,
                      VendingMachinesOnners, loadingbar, loadingpanel, adImage, adText))
      .field(SF_MEMBER(savePath)).unit("save file").unique()
      .state(SF_MEMBERS(playerCoins, roomUnlocked, savings))
      .ops(SF_MEMBERS(AddPlayerCash, RemovePlayerCash, unlockRoom, VendingMachineUnlocked, CashManSpawner,
                      Adpreviwer, Vibrate, HomeBtn, DoLoadingAnimation, Save, Load, Clear));
}

GameManager* GameManager::instance = nullptr;

namespace {
void setActive(SceneObject* o, bool on) {
  if (o) o->setActive(on);
}
}  // namespace

GameManager::~GameManager() {
  if (instance == this) instance = nullptr;
}

void GameManager::onCreated() {
  instance = this;
  saving::registerOwner(*this, *this);
  // No list written: the shops of the scene, in its order, each with the row it carries.
  if (roomManagers.empty())
    for (RoomEntry* shop : RoomEntry::inScene(*this))
      roomManagers.push_back({&shop->object(), shop->isAvailable, shop->roomOnner, shop->roomWalls});
}

void GameManager::onFirstActivated() {
  // 1. The tutorial's save: its state decides step 9.
  if (tutorialManger) tutorialManger->Load();
  // 2. The wallet.
  if (cashInventory) cashInventory->Load();
  // 3. The first-play grant, once per installation.
  firstPlayGrant();
  // 4. The balance, shown at once.
  playerCoins = cashInventory ? cashInventory->firstAmount() : 0;
  if (auto* tw = playerCoinText ? playerCoinText->object().get<NumberTextTween>() : nullptr) tw->kill();
  if (playerCoinText) playerCoinText->text = std::to_string(playerCoins);
  // 5. Designer defaults, then 6. the file over them.
  savings.isAvailable = std::vector<bool>(roomManagers.size());
  for (size_t i = 0; i < roomManagers.size(); ++i) (*savings.isAvailable)[i] = roomManagers[i].isAvailable;
  savings.isVendingAvaiLaible = std::vector<bool>(VendingMachines.size(), false);
  Load();
  // 7. Rooms.
  for (size_t i = 0; i < roomManagers.size(); ++i) {
    TotalRooms& r = roomManagers[i];
    r.isAvailable = (*savings.isAvailable)[i];
    setActive(r.roomOnner, false);
    if (r.isAvailable) {
      setActive(r.room, true);
      for (SceneObject* w : r.roomWalls) setActive(w, false);
      ++roomUnlocked;
    } else {
      showNextRoomPad();
    }
  }
  // 8. Vending machines.
  for (size_t i = 0; i < VendingMachines.size(); ++i) {
    SceneObject* pad = i < VendingMachinesOnners.size() ? VendingMachinesOnners[i] : nullptr;
    if ((*savings.isVendingAvaiLaible)[i]) {
      setActive(VendingMachines[i], true);
      setActive(pad, false);
    } else {
      setActive(pad, true);
    }
  }
  // 9. A finished tutorial (or none in the scene) lets both timers run at once; otherwise the
  // tutorial goes on where it was saved and starts them itself when it ends.
  if (!tutorialManger || tutorialManger->Completed()) {
    CashManSpawner();
    Adpreviwer();
    if (auto* tut = dynamic_cast<Component*>(tutorialManger.get())) tut->object().setActive(false);
    Log::info("tutcomp");
  } else {
    tutorialManger->Resume();
    Log::info("start");
  }
  // 10. The play scene's banner; without an ads manager there are no ads.
  if (PlayAds* ads = PlayAds::Instance()) ads->GamePlayBannerAdRequest();
}

// The grant lives in two files, the wallet and the flag "ftp": they go to disk as one commit,
// so a kill never leaves one without the other.
void GameManager::firstPlayGrant() {
  auto* prefs = engine().service<PreferenceStore>();
  if (!prefs || !cashInventory) return;
  if (prefs->getInt("ftp") != 0) {
    if (prefs->hasKey(kGrantNote)) prefs->deleteKey(kGrantNote);  // a start stopped just after its grant
    return;
  }
  const long long balance = cashInventory->firstAmount();
  // Earlier builds noted the balance the grant would give before they saved it, then set the
  // flag: a start they left between the two has the grant in the wallet already.
  const bool noted = prefs->hasKey(kGrantNote) && prefs->getInt(kGrantNote) == balance;
  // A wallet's file from before this run with preferences that cannot tell (missing, set aside,
  // or "ftp" dropped): the file shows that play began on this installation, and the grant came
  // with it. (The menus of a first run may make the wallet before play: that is no proof.)
  const DataFolder* folder = engine().service<DataFolder>();
  const auto file = saving::fileFor(cashInventory->savePath);
  const bool played = !prefs->remembers("ftp") && folder && file && folder->heldAtStart(*file);
  if (noted || played) {
    Log::infof("first-play grant found in the wallet{}", played && !noted ? " (the preferences had lost its flag)" : "");
    save::CommitGroup commit;
    prefs->setInt("ftp", 1);
    prefs->deleteKey(kGrantNote);
    return;
  }
  if (balance + kFirstPlayGrant > std::numeric_limits<int>::max()) return;  // the wallet cannot hold it
  save::CommitGroup commit;
  bookWallet(engine(), cashInventory, Income::firstPlayGrant, [&] { addPlayerCash(kFirstPlayGrant); });
  prefs->setInt("ftp", 1);
  prefs->deleteKey(kGrantNote);
  if (Status st = commit.commitAndWait(); !st) {
    // Neither file has it: taken back, so that no later save holds it unflagged; the next start
    // gives it. The flag goes the same way (its file is as on disk already).
    bookWallet(engine(), cashInventory, Income::firstPlayGrant, [&] { cashInventory->RemoveCash(item, kFirstPlayGrant); });
    playerCoins = cashInventory->firstAmount();
    prefs->deleteKey("ftp");
    Log::errorf("first-play grant not given yet: {} ({})",
                st.error().file == prefs->filePath() ? "the preferences cannot be stored" : "the wallet cannot be saved",
                st.error().message());
  }
}

void GameManager::showNextRoomPad() {
  if (turnbyturnOnner && roomUnlocked < int(roomManagers.size())) setActive(roomManagers[roomUnlocked].roomOnner, true);
}

bool GameManager::refreshBalance(int shownBefore) {
  playerCoins = cashInventory ? cashInventory->firstAmount() : 0;
  if (playerCoinText) tweenNumberText(*playerCoinText, shownBefore, playerCoins, 2.f, true);
  return cashInventory && cashInventory->Save();
}

void GameManager::AddPlayerCash(int amount) { earnCash(amount, Income::other); }
void GameManager::RemovePlayerCash(int amount) { spendCash(amount, Spending::other); }

void GameManager::earnCash(int amount, Income from) {
  bookWallet(engine(), cashInventory, from, [&] { addPlayerCash(amount); });
}

void GameManager::spendCash(int amount, Spending on) {
  bookWallet(engine(), cashInventory, on, [&] {
    const int before = playerCoins;
    if (cashInventory) cashInventory->RemoveCash(item, amount);
    refreshBalance(before);
  });
}

bool GameManager::addPlayerCash(int amount) {
  const int before = playerCoins;
  if (cashInventory) cashInventory->AddItem(item, amount);
  return refreshBalance(before);
}

void GameManager::unlockRoom(int roomNo) {
  SF_FAIL_IF(roomNo < 0 || roomNo >= int(roomManagers.size()), "unlockRoom: no room {}", roomNo);
  TotalRooms& r = roomManagers[roomNo];
  // Opening an open room again would count it twice and show a pad too far on.
  if (r.isAvailable) {
    Log::infof("unlockRoom: room {} is open already", roomNo);
    return;
  }
  for (SceneObject* w : r.roomWalls)
    if (auto* tw = w ? w->get<ObjectTween>() : nullptr) tw->play();
  if (!savings.isAvailable) savings.isAvailable.emplace();
  if (int(savings.isAvailable->size()) <= roomNo) savings.isAvailable->resize(roomManagers.size());
  (*savings.isAvailable)[roomNo] = true;
  r.isAvailable = true;
  ++roomUnlocked;
  showNextRoomPad();
  setActive(r.room, true);
  Save();
}

void GameManager::VendingMachineUnlocked(int vendingNo) {
  SF_FAIL_IF(vendingNo < 0 || vendingNo >= int(VendingMachines.size()),
             "VendingMachineUnlocked: no vending machine {}", vendingNo);
  setActive(VendingMachines[vendingNo], true);
  if (!savings.isVendingAvaiLaible) savings.isVendingAvaiLaible.emplace();
  if (int(savings.isVendingAvaiLaible->size()) <= vendingNo) savings.isVendingAvaiLaible->resize(VendingMachines.size());
  (*savings.isVendingAvaiLaible)[vendingNo] = true;
  if (vendingNo < int(VendingMachinesOnners.size())) setActive(VendingMachinesOnners[vendingNo], false);
  Save();
}

void GameManager::CashManSpawner() { startRoutine(CashManSpawned()); }

Routine GameManager::CashManSpawned() {
  co_await waitSeconds(engine().random().range(150, 240));
  setActive(cashMan, true);
}

void GameManager::Adpreviwer() { startRoutine(AdCount()); }

Routine GameManager::AdCount() {
  randomTime_ = engine().random().range(240, 400);
  co_await waitSeconds(randomTime_);
  setActive(adImage, true);
  co_await waitSeconds(1);
  for (const char* digit : {"5", "4", "3", "2", "1"}) {
    if (adText) adText->text = digit;
    co_await waitSeconds(1);
  }
  setActive(adImage, false);
  // The next wait begins now, while the advertisement shows.
  Adpreviwer();
  if (PlayAds* ads = PlayAds::Instance()) ads->ShowInterstitial();
}

void GameManager::Vibrate() {
  if (auto* h = engine().service<Haptics>()) h->pulse(0.25f, 0.7f);
}

void GameManager::HomeBtn() {
  sound::click();
  startRoutine(Wait());
}

Routine GameManager::Wait() {
  setActive(loadingpanel, true);
  homeLoad_ = engine().loadSceneAsync("MainMenu");
  std::shared_ptr<SceneLoad> op = homeLoad_;
  while (!op->done()) {
    if (loadingbar) loadingbar->setValue(std::floor(op->progress() * 112.f));
    co_await nextFrame();
  }
  // A menu that cannot be loaded leaves the player in play rather than on the loading panel.
  if (!op->status()) {
    Log::errorf("HomeBtn: the main menu did not load ({}); play goes on", op->status().error().message());
    setActive(loadingpanel, false);
  }
}

void GameManager::DoLoadingAnimation(SceneObject* target) { startRoutine(WaitForLoading(target)); }

Routine GameManager::WaitForLoading(Handle<SceneObject> target) {
  setActive(loadingpanel, true);
  if (loadingbar) {
    loadingbar->setValue(0);
    tweenSlider(*loadingbar, 0, loadingbar->maxValue, 2.f, true);
  }
  co_await waitSeconds(2);
  setActive(target, true);
  setActive(loadingpanel, false);
}

void GameManager::Save() { saving::save(savePath, savings); }

void GameManager::Load() {
  std::optional<RoomManagerSaving> saved = saving::load<RoomManagerSaving>(savePath);
  if (!saved) return;
  // Entry by entry over the scene's own counts; a shorter file (rooms added since) keeps the
  // designer defaults for the rest.
  auto overlay = [](Array<bool>& mine, const Array<bool>& theirs) {
    if (!mine || !theirs) return;
    for (size_t i = 0; i < mine->size() && i < theirs->size(); ++i) (*mine)[i] = (*theirs)[i];
  };
  overlay(savings.isAvailable, saved->isAvailable);
  overlay(savings.isVendingAvaiLaible, saved->isVendingAvaiLaible);
}

void GameManager::Clear() { saving::clear(savePath); }

}  // namespace sf
