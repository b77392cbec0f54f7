/*
 * Finds the object that pictures a wanted kind of goods, through the goods table if one is set,
 * else from per-kind objects; it never switches the object on.
 */
#include "store/want_images.h"

#include "platform/data/registry.h"
#include "platform/ui/widgets.h"
#include "state/goods.h"

namespace sf {

SF_REGISTER_TYPE(WantImages);

void WantImages::describe(TypeBuilder<WantImages>& t) {
  t.fields(SF_MEMBERS(laptopImg, toyImg, mobileImg, pizaImg, basketballImg, rugyballImg, maleImg, femaleImg, goods,
                      icon));
}

SceneObject* WantImages::iconFor(StackTpye kind) const {
  if (goods) {
    const GoodsKind* row = goods->find(kind);
    // With a table set, a failed lookup ends here and never falls back to the per-kind objects.
    if (!row || row->want.empty() || !icon) return nullptr;
    // The one image is shared, so asking for another kind repaints what an earlier call returned.
    icon->sprite = row->want;
    return &icon->object();
  }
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
