#pragma once
// A sound manager for the tests below the front end: counts every effect it is asked for and
// holds a looping collecting source, as the front end's sound manager does. Scenes built in code
// put one on an object with on(); test worlds place it as data (soundManager() in store_scene.h).
#include <map>
#include <string>

#include "platform/data/registry.h"
#include "platform/engine/object.h"
#include "platform/services/audio.h"
#include "state/sound_link.h"

namespace sf::test {

class CountingSounds : public Component, public SoundEffects {
  SF_COMPONENT(CountingSounds)
 public:
  static void describe(TypeBuilder<Self>& t) { t.fields(SF_MEMBERS(collecting)); }

  std::map<std::string, int> played;
  Handle<AudioSource> collecting;

  // Put on an object of the scene being built; its child holds the collecting source.
  static CountingSounds* on(SceneObject* o) {
    auto* s = o->add<CountingSounds>();
    AudioSource* source = o->scene()->create(o->name + ".collecting", o)->add<AudioSource>();
    source->clip = "cashCollecting";
    source->loop = true;
    s->collecting = source;
    return s;
  }
  ~CountingSounds() override { sound::withdraw(this); }
  void onCreated() override { sound::publish(this); }

  void ButtonClick() override { ++played["click"]; }
  void PickAndDropSound() override { ++played["pick"]; }
  void UpgradeSound() override { ++played["upgrade"]; }
  void UnLockedRoomSound() override { ++played["room"]; }
  void UnLockedstackSound() override { ++played["stack"]; }
  void UnLockedCounterSound() override { ++played["counter"]; }
  void CustomerHappySound() override { ++played["happy"]; }
  void CustomerSadSound() override { ++played["sad"]; }
  void RewardSound() override { ++played["reward"]; }
  void SkinBoughtSound() override { ++played["skin"]; }
  void TutorialDoneSound() override { ++played["tutorialDone"]; }
  AudioSource* collectingAudio() const override { return collecting; }
  int count(const std::string& what) const {
    auto it = played.find(what);
    return it == played.end() ? 0 : it->second;
  }
};

// Among the linked types of every test that can place it; once per program, however many files
// include this.
inline const bool kCountingSoundsLinked = Registry::link([](Registry& r) { r.add<CountingSounds>(); });

}  // namespace sf::test
