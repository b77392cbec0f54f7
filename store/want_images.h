#pragma once
// The goods icons inside a customer's bubble, one per kind.
#include "platform/engine/object.h"
#include "state/records/records.h"

namespace sf {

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

  // The icon of a kind; null for kinds that have none (cloths, none).
  SceneObject* iconFor(StackTpye kind) const;
};

}  // namespace sf
