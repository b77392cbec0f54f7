#pragma once
// The settings panel: the master volume and the music's on sliders and the graphics quality on
// a row of buttons, the button of the level in use highlighted; all kept in the preference store.
#include <cstdint>
#include <vector>

#include "platform/engine/object.h"

namespace sf {

class Slider;

class SettingScript : public Component {
  SF_COMPONENT(SettingScript)
 public:
  static void describe(TypeBuilder<Self>& t);

  // The quality "Quality" is set to the first time the panel starts.
  static constexpr int kFirstQuality = 2;

  Handle<Slider> audioSlider;                // 0..1; its value change is bound to ChangeSound
  Handle<Slider> musicSlider;                // 0..1; its value change is bound to ChangeMusic
  std::vector<Handle<SceneObject>> outlinesQuality;    // element k highlights quality level k + 1

  void onFirstActivated() override;

  void ChangeSound(float vol);
  // The music's volume (0..1 of its loudest), kept under "Music".
  void ChangeMusic(float vol);
  void SetQuality(int index);
  // Shows the highlight of the level in use only (the stored one where no engine says).
  void Outline();

  int quality() const { return i; }

 private:
  std::int32_t i = 0;
};

}  // namespace sf
