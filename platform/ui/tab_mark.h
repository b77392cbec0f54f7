#pragma once
// A tab of a panel that shows whether it is the one chosen: while one of its pages is active
// it wears the chosen colour and shows its mark (a bar under it); otherwise the other colour,
// without the mark. It reads the pages every late frame, so whoever switches them (the tab
// buttons' own handlers, a script) needs to tell it nothing.
#include <vector>

#include "platform/engine/object.h"
#include "platform/ui/widgets.h"

namespace sf {

class TabMark : public Component {
  SF_COMPONENT(TabMark)
 public:
  static void describe(TypeBuilder<Self>& t);

  std::vector<Handle<SceneObject>> pages;    // the tab is chosen while any of these is active
  Handle<SceneObject> mark;                  // shown while chosen
  Colour chosenColor{0.25f, 0.45f, 0.85f, 1.f};  // of the tab's image while chosen
  Colour otherColor{0.2f, 0.23f, 0.3f, 1.f};     // while another tab is

  bool chosen = false;  // run-time

  void onFirstActivated() override { update(); }
  void onLateFrame() override { update(); }
  void update();
};

}  // namespace sf
