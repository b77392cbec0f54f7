#pragma once
// Ties the medium rectangle to a panel: it is loaded each time the panel opens and hidden each
// time it closes. A panel that should carry the rectangle gets this behaviour.
#include "platform/engine/object.h"

namespace sf {

class RectangularScript : public Component {
  SF_COMPONENT(RectangularScript)
 public:
  void onActivated() override;
  void onDeactivated() override;
};

}  // namespace sf
