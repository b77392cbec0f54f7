#include "store/want_images.h"

namespace sf {

SceneObject* WantImages::iconFor(StackTpye kind) const {
  switch (kind) {
    case StackTpye::toys: return toyImg;
    case StackTpye::pizza: return pizaImg;
    case StackTpye::basketBall: return basketballImg;
    case StackTpye::RugyBall: return rugyballImg;
    case StackTpye::menCloth: return maleImg;
    case StackTpye::femaleCloth: return femaleImg;
    case StackTpye::mobile: return mobileImg;
    case StackTpye::laptop: return laptopImg;
    case StackTpye::cloths:
    case StackTpye::none: return nullptr;
  }
  return nullptr;
}

}  // namespace sf
