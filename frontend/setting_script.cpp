#include "frontend/setting_script.h"

#include <algorithm>
#include <cmath>

#include "frontend/audio_manager.h"
#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/services/audio.h"
#include "platform/services/device.h"
#include "platform/services/preferences.h"
#include "platform/ui/widgets.h"

namespace sf {

SF_REGISTER_TYPE(SettingScript);

void SettingScript::describe(TypeBuilder<SettingScript>& t) {
  t.fields(SF_MEMBERS(audioSlider, outlinesQuality, musicSlider))
      .state(SF_MEMBERS(i))
      .ops(SF_MEMBERS(ChangeSound, SetQuality, Outline, ChangeMusic));
}

void SettingScript::onFirstActivated() {
  PreferenceStore* prefs = engine().service<PreferenceStore>();
  if (!prefs) return;
  // A stored volume of 0 counts as never set, so muting by the slider lasts until the next start.
  if (prefs->getFloat("Sound") == 0.f)
    if (Audio* audio = engine().service<Audio>()) prefs->setFloat("Sound", audio->masterVolume());
  // As a slider does, a new value calls its handlers: ChangeSound applies the stored volume.
  if (audioSlider) audioSlider->setValue(prefs->getFloat("Sound"));
  if (prefs->getInt("firsttimequality") != 0) {
    if (QualityLevels* q = engine().service<QualityLevels>()) q->setLevel(prefs->getInt("Quality"));
  } else {
    // The first start stores the build's default without applying it.
    prefs->setInt("firsttimequality", 1);
    prefs->setInt("Quality", kFirstQuality);
  }
  i = prefs->getInt("Quality");
  if (musicSlider)
    musicSlider->setValue(prefs->hasKey(AudioManager::kMusicKey) ? prefs->getFloat(AudioManager::kMusicKey) : 1.f);
  // What is in use shows from the start, not only once a button was pressed.
  Outline();
}

void SettingScript::ChangeMusic(float vol) {
  const float v = std::isfinite(vol) ? std::clamp(vol, 0.f, 1.f) : 1.f;
  if (AudioManager::instance) AudioManager::instance->SetMusicVolume(v);
  if (PreferenceStore* prefs = engine().service<PreferenceStore>()) prefs->setFloat(AudioManager::kMusicKey, v);
}

void SettingScript::ChangeSound(float vol) {
  Audio* audio = engine().service<Audio>();
  if (!audio) return;
  audio->setMasterVolume(vol);
  if (PreferenceStore* prefs = engine().service<PreferenceStore>()) prefs->setFloat("Sound", audio->masterVolume());
}

void SettingScript::SetQuality(int index) {
  if (QualityLevels* q = engine().service<QualityLevels>()) q->setLevel(index);
  if (PreferenceStore* prefs = engine().service<PreferenceStore>()) {
    prefs->setInt("Quality", index);
    i = prefs->getInt("Quality");
  } else {
    i = index;
  }
  Outline();
}

void SettingScript::Outline() {
  for (SceneObject* o : outlinesQuality)
    if (o) o->setActive(false);
  const QualityLevels* q = engine().service<QualityLevels>();
  // Level 0 (or one past the row) has no highlight: none is shown rather than one read outside.
  const int k = (q ? q->level() : i) - 1;
  if (k >= 0 && k < int(outlinesQuality.size()) && outlinesQuality[size_t(k)])
    outlinesQuality[size_t(k)]->setActive(true);
}

}  // namespace sf
