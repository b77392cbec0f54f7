/*
 * Maps a goods kind to the icon object that stands for it, using the handles set on the component.
 */
#include "store/want_images.h"

#include "platform/data/registry.h"

namespace sf {

SF_REGISTER_TYPE(WantImages);

void WantImages::describe(TypeBuilder<WantImages>& t) {
  t.fields(SF_MEMBERS(laptopImg, toyImg, mobileImg, pizaImg, basketballImg, rugyballImg, maleImg, femaleImg));
}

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
  // Reached only by a value outside the listed kinds, such as a number cast to the enum, which
  // then gets no icon.
  return nullptr;
}

}  // namespace sf
