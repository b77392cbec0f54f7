#pragma once
// The settings panel: the master volume on a slider and the graphics quality on a row of
// buttons, the chosen button highlighted; both kept in the preference store.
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
  std::vector<Handle<SceneObject>> outlinesQuality;    // element k highlights quality level k + 1

  void onFirstActivated() override;

  void ChangeSound(float vol);
  void SetQuality(int index);
  // Shows the highlight of the current level only.
  void Outline();

  int quality() const { return i; }

 private:
  std::int32_t i = 0;
};

}  // namespace sf
