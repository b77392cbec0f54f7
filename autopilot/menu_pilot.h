#pragma once
// How the player simulation finds its way through the front end, as a person does: it waits out
// the splash and the loading screens; each time it comes to the main menu it opens the daily
// reward and claims the day that is open; now and then it visits the characters, reads their
// prices and its cash off the screen and buys the cheapest it can afford (or watches the +200
// video when it can afford none), now and then it changes a setting (drags the volume slider or
// picks another quality), and then it presses Play. In play it goes home to the menu now and then.
// Every press is a tap on a widget it can see (AdWatcher::press) and the volume is a drag of the
// pointer, so a recording hears it as it hears a person. It never confirms leaving the game: an
// exit panel it finds open is answered "No".
// The widgets are found by their ids in the designer files (`kButtonIds`, `kScreenIds`).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/random.h"

namespace sf {

class AdWatcher;
class Button;
class Engine;
class PointerDispatcher;
class Scene;
class SceneObject;
class Slider;

struct MenuPilotOptions {
  // Game seconds of play before the home button is pressed, drawn anew for every play; a
  // maximum of 0 never goes home.
  double homeAfterMin = 240, homeAfterMax = 480;
  float charactersChance = 0.5f;  // share of menu visits that look at the characters
  float settingsChance = 0.35f;   // share of menu visits that change a setting
  float volumeShare = 0.5f;       // share of setting changes that drag the volume (else quality)
  float videoChance = 0.3f;       // with no character affordable, the chance of the +200 video
  float straightToPlay = 0.3f;    // share of character visits left by the selection's Play
  float reactMin = 0.5f, reactMax = 1.5f;  // game seconds a person takes between two presses
};

// What the pilot did in the menus.
struct MenuCounts {
  int visits = 0;         // main menus it came to, the first one included
  int returns = 0;        // of them, reached from play through the home button
  int plays = 0;          // Play pressed (the menu's or the character selection's)
  std::vector<int> days;  // the daily-reward days claimed, in order
  int skinsBought = 0;
  int settingsChanged = 0;
  int videos = 0;         // +200 videos asked for
};

class MenuPilot {
 public:
  // The designer ids of the buttons it presses (the characters are "char" + i from 0) and of
  // the panels, labels and the slider it looks at.
  static const std::vector<std::string_view> kButtonIds;
  static const std::vector<std::string_view> kScreenIds;
  static constexpr int kMaxCharacters = 12;
  // The scene's object of a designer id: one of that id, or one inside a template placed under
  // an id of its own ("settings.volume"); with `shownOnly`, the first that is active.
  static SceneObject* find(const Scene& scene, std::string_view id, bool shownOnly = false);

  // `seed` seeds a generator of its own, so the game's draws stay the same.
  MenuPilot(Engine& engine, AdWatcher& ads, MenuPilotOptions options, uint64_t seed);
  ~MenuPilot();
  MenuPilot(const MenuPilot&) = delete;
  MenuPilot& operator=(const MenuPilot&) = delete;

  // Every frame while there is no player: looks at the screen and presses what a person would.
  void inMenus();
  // Every frame in play, with the player's object: goes home when the time has come.
  void inPlay(SceneObject& player);

  const MenuCounts& counts() const { return counts_; }
  std::string describe() const;
  // Hears each thing done worth a line (a day claimed, a skin bought, a visit to the menu).
  void onEvent(std::function<void(const std::string&)> fn) { onEvent_ = std::move(fn); }

 private:
  SceneObject* shown(std::string_view id) const;
  Button* button(std::string_view id) const;
  bool tap(std::string_view id);
  bool tap(Button* b);
  std::optional<int> number(std::string_view id) const;
  std::string label(std::string_view id) const;
  void tell(const std::string& what);
  void react();

  void mainMenu(SceneObject& menu);
  void daily(SceneObject& panel);
  void characters(SceneObject& panel);
  void settings(SceneObject& panel);
  void dragStep();
  bool startDrag(Slider& slider, const char* what);

  Engine& engine_;
  AdWatcher& ads_;
  MenuPilotOptions options_;
  Random rng_;
  MenuCounts counts_;
  std::function<void(const std::string&)> onEvent_;
  double nextLook_ = 0;  // game time
  std::string doing_ = "waiting for the menu";

  // This visit to the menu and what is left to do in it.
  struct Visit {
    Handle<SceneObject> menu;
    bool daily = false, characters = false, settings = false;
    bool claimTried = false;
  } visit_;
  bool wentHome_ = false;

  // This look at the characters.
  struct Browse {
    Handle<SceneObject> panel;
    int count = 0;
    int next = 0;    // the next one to look at
    int shown = -1;  // the one on the models
    std::array<std::optional<int>, kMaxCharacters> price{};  // of the locked ones
    std::array<bool, kMaxCharacters> looked{};
    bool decided = false;
    int buying = -1;
    bool triedBuy = false, bought = false, video = false;
  } browse_;
  int wearing_ = 0;  // the character it chose last

  // This visit to the settings.
  struct Setting {
    Handle<SceneObject> panel;
    bool done = false;
  } setting_;
  struct Drag {
    std::unique_ptr<PointerDispatcher> hand;
    Handle<Slider> slider;
    Vec2 from{0.f}, to{0.f};
    int step = 0;
    const char* what = "volume";  // what the slider sets, for its line
  } drag_;
  int slidersMoved_ = 0;  // the volume and the music's take turns

  // This play.
  Handle<SceneObject> playing_;
  double homeAt_ = 0;
};

}  // namespace sf
