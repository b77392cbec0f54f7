#pragma once
// A sound manager for the tests below the front end: counts every effect it is asked for and
// holds a looping collecting source, as the front end's sound manager does.
#include <map>
#include <string>

#include "platform/engine/object.h"
#include "platform/services/audio.h"
#include "state/sound_link.h"

namespace sf::test {

class CountingSounds : public Component, public SoundEffects {
  SF_COMPONENT(CountingSounds)
 public:
  std::map<std::string, int> played;
  AudioSource* collecting = nullptr;

  // Put on an object of the scene being built; its child holds the collecting source.
  static CountingSounds* on(SceneObject* o) {
    auto* s = o->add<CountingSounds>();
    s->collecting = o->scene()->create(o->name + ".collecting", o)->add<AudioSource>();
    s->collecting->clip = "cashCollecting";
    s->collecting->loop = true;
    return s;
  }
  ~CountingSounds() override { sound::withdraw(this); }
  void onCreated() override { sound::publish(this); }

  void ButtonClick() override { ++played["click"]; }
  void PickAndDropSound() override { ++played["pick"]; }
  void UpgradeSound() override { ++played["upgrade"]; }
  void UnLockedRoomSound() override { ++played["room"]; }
  void UnLockedstackSound() override { ++played["stack"]; }
  AudioSource* collectingAudio() const override { return collecting; }
  int count(const std::string& what) const {
    auto it = played.find(what);
    return it == played.end() ? 0 : it->second;
  }
};

}  // namespace sf::test
