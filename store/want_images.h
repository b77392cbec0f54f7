#pragma once
// The goods icons inside a customer's bubble: one per kind as the Part has them, or one picture
// that takes the kind's from the goods table.
#include "platform/engine/object.h"
#include "state/records/records.h"

namespace sf {

class GoodsKinds;
class Image;

class WantImages : public Component {
  SF_COMPONENT(WantImages)
 public:
  static void describe(TypeBuilder<Self>& t);

  Handle<SceneObject> laptopImg;
  Handle<SceneObject> toyImg;
  Handle<SceneObject> mobileImg;
  Handle<SceneObject> pizaImg;
  Handle<SceneObject> basketballImg;
  Handle<SceneObject> rugyballImg;
  Handle<SceneObject> maleImg;
  Handle<SceneObject> femaleImg;
  GoodsKinds* goods = nullptr;  // with it, `icon` shows the want picture of the table's row
  Handle<Image> icon;

  // The icon of a kind; null for kinds that have none (cloths, none).
  SceneObject* iconFor(StackTpye kind) const;
};

}  // namespace sf
