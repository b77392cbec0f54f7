/*
 * Builds the world the menu and selection tests run in. Front installs the recording services and
 * the cash wallet in the engine, which has to happen before a scene is loaded, and Menu::build
 * then fills a scene with panels and components wired to that wallet. The wallet and skin
 * materials belong to the engine's assets and are found again by later builds, while the other
 * pointers in Menu refer to objects of one scene. A test that loads the menu scene again therefore
 * starts from a fresh Menu, which also keeps skins from growing past one entry per character.
 */
#pragma once
// The front end's scenes made in code over the recording ads SDK, a data folder and a
// recording sound output: the splash, the main menu with its panels, the character selection
// with its two preview models, the settings panel and the sound manager.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/audio_manager.h"
#include "frontend/main_menu.h"
#include "frontend/player_selection.h"
#include "frontend/setting_script.h"
#include "frontend/splash_controller.h"
#include "platform/render/mesh.h"
#include "platform/services/audio.h"
#include "platform/services/data_folder.h"
#include "platform/services/preferences.h"
#include "platform/ui/widgets.h"
#include "state/inventory.h"
#include "tests/ads/fixture.h"
#include "tests/support/fixture.h"

namespace sf::test {

inline Item cash() {
  Item i;
  i.Name = "Cash";
  i.Id = 0;
  return i;
}

// The game over a data folder (preferences and saves there) with its output recorded.
struct Front : AdsGame {
  TempFolder dir;
  std::shared_ptr<RecordingAudio> audio = std::make_shared<RecordingAudio>(0.3f);
  std::shared_ptr<RecordingQualityLevels> quality = std::make_shared<RecordingQualityLevels>();
  std::shared_ptr<RecordingScreenSleep> screen = std::make_shared<RecordingScreenSleep>();
  std::shared_ptr<RecordingCursorLock> cursor = std::make_shared<RecordingCursorLock>();
  // Borrowed: the engine's assets own it once the constructor has run.
  InventoryObject* wallet = nullptr;

  explicit Front(float masterVolume = 1.f) {
    auto folder = std::make_shared<DataFolder>(dir.path);
    engine.setService<PreferenceStore>(std::make_shared<PreferenceStore>(*folder));
    engine.setService<DataFolder>(folder);
    audio->setMasterVolume(masterVolume);
    // Drops whatever setting the volume recorded, so a test counts only calls made after setup.
    audio->calls.clear();
    engine.setService<Audio>(audio);
    engine.setService<QualityLevels>(quality);
    engine.setService<ScreenSleep>(screen);
    engine.setService<CursorLock>(cursor);
    auto w = std::make_unique<InventoryObject>();
    w->savePath = "/wallet.save";
    (*w->Container.Items)[0]->ID = 0;
    (*w->Container.Items)[0]->item = std::make_shared<Item>(cash());
    // put takes ownership and returns a general asset pointer; the cast back holds because an
    // InventoryObject was just handed in.
    wallet = static_cast<InventoryObject*>(engine.assets().put("wallet", std::move(w)));
  }
  PreferenceStore& prefs() { return *engine.service<PreferenceStore>(); }
  // The wallet as its file holds it.
  int walletFile() {
    // Reads the file back into the live wallet, so a change that was never saved shows up as a
    // wrong amount instead of passing. The call therefore alters the wallet as well as reporting
    // it.
    wallet->Load();
    return wallet->firstAmount();
  }
  void fillWallet(int amount) {
    wallet->AddItem(cash(), amount);
    // Saved at once, or the reload in walletFile would not see the amount.
    wallet->Save();
  }
  int interstitialsShown() const {
    int n = 0;
    // rfind with position 0 can match only at the start, so each detail beginning with
    // "interstitial" adds 1 and one for another format adds 0.
    for (const std::string& d : sdk->details("show")) n += d.rfind("interstitial", 0) == 0;
    return n;
  }
};

// A sound manager with its own source and the looping collecting one.
inline AudioManager* soundManager(Scene& s) {
  SceneObject* o = s.create("soundManager");
  o->add<AudioSource>();
  auto* m = o->add<AudioManager>();
  m->buttonClick = "buttonClick";
  m->PickSound = "pick";
  m->unlockRoomSound = "unlockRoom";
  m->unlockStacksSound = "unlockStack";
  m->upgradeSound = "upgrade";
  // The loop sits on a child object with its own source, so its clip and loop flag leave the
  // manager's first source alone.
  m->cashCollectingAudio = s.create("collecting", o)->add<AudioSource>();
  m->cashCollectingAudio->clip = "cashCollecting";
  m->cashCollectingAudio->loop = true;
  return m;
}

// The menu scene's objects.
struct Menu {
  // Sets how many skins are made. The default price list has the same length, and a caller passing
  // other prices should keep the two equal, since price i and skin i describe the same character.
  static constexpr int kCharacters = 6;
  MainMenu* menu = nullptr;
  PlayerSelection* selection = nullptr;
  AudioManager* sound = nullptr;
  SceneObject *mainPanel = nullptr, *selectionPanel = nullptr, *exitPanel = nullptr, *loadingPanel = nullptr;
  SceneObject *buy = nullptr, *select = nullptr, *priceBar = nullptr, *unlockPanel = nullptr, *notEnough = nullptr;
  Text *price = nullptr, *coins = nullptr;
  Slider* bar = nullptr;
  MeshRenderer *male = nullptr, *female = nullptr;
  std::vector<Material*> skins;

  // Builds the menu into `s`; with `withSound` false the scene has no sound manager.
  void build(Front& g, Scene& s, bool withSound = true, std::vector<int> prices = {0, 1000, 1500, 2500, 4000, 6000}) {
    if (withSound) sound = soundManager(s);
    // Panels start inactive, so a test that finds one active knows the code under test showed it.
    // With no parent the object stands on its own in the scene.
    auto hidden = [&](const std::string& name, SceneObject* parent = nullptr) {
      SceneObject* o = s.create(name, parent);
      o->setActive(false);
      return o;
    };
    mainPanel = hidden("mainPanel");
    selectionPanel = hidden("selection");
    exitPanel = hidden("exitPanel");
    loadingPanel = hidden("loadingPanel");
    // The menu and the selection share this one bar and its panel, so either can drive the loading
    // display.
    bar = s.create("loadingBar", loadingPanel)->add<Slider>();
    // The range caps the value: a progress of 0.5 times 112 gives 56, while a full 1 gives 112 and
    // is held at 100.
    bar->maxValue = 100;
    bar->wholeNumbers = true;
    menu = s.create("menu")->add<MainMenu>();
    menu->mainMenu = mainPanel;
    menu->PlayerSelection = selectionPanel;
    menu->exitPanel = exitPanel;
    menu->loadingbar = bar;
    menu->loadingpanel = loadingPanel;
    menu->item = cash();
    menu->cashInventory = g.wallet;
    for (int i = 0; i < kCharacters; ++i) {
      auto m = std::make_unique<Material>();
      m->name = "skin" + std::to_string(i);
      // On a repeated build the material is already registered, so the existing one is reused and
      // the new m is discarded at the end of the pass. Only a name not found is put into the
      // assets.
      skins.push_back(static_cast<Material*>(g.engine.assets().find("skin" + std::to_string(i))));
      if (!skins.back()) {
        auto* put = g.engine.assets().put("skin" + std::to_string(i), std::move(m));
        skins.back() = static_cast<Material*>(put);
      }
    }
    male = s.create("male")->add<MeshRenderer>();
    female = s.create("female")->add<MeshRenderer>();
    buy = s.create("buy", selectionPanel);
    select = s.create("select", selectionPanel);
    priceBar = s.create("priceBar", selectionPanel);
    price = s.create("priceText", priceBar)->add<Text>();
    coins = s.create("coins", selectionPanel)->add<Text>();
    unlockPanel = hidden("unlockPanel", selectionPanel);
    notEnough = hidden("notEnough", selectionPanel);
    // The panel is still inactive here, so the fields below are filled before a test opens it.
    selection = selectionPanel->add<PlayerSelection>();
    // The position in the list is the character's number: with the default prices, character 2
    // costs 1500.
    for (int p : prices) selection->character.push_back({nullptr, p, true});
    selection->_BuyBtn = buy;
    selection->_SelectBtn = select;
    selection->priceBar = priceBar;
    selection->unlockPanel = unlockPanel;
    selection->notenoughCash = notEnough;
    selection->playerSelection_panel = selectionPanel;
    selection->mainMenu = mainPanel;
    selection->coinTxt = coins;
    selection->malecharacter = male;
    selection->femalecharacter = female;
    selection->mats = skins;
    selection->item = cash();
    selection->cashInventory = g.wallet;
    selection->loadingbar = bar;
    selection->loadingpanel = loadingPanel;
  }
};

}  // namespace sf::test
