#pragma once
// The goods icons inside a customer's bubble, one per kind.
#include "platform/engine/object.h"
#include "state/records/records.h"

namespace sf {

class WantImages : public Component {
  SF_COMPONENT(WantImages)
 public:
  static void describe(TypeBuilder<Self>& t);

  SceneObject* laptopImg = nullptr;
  SceneObject* toyImg = nullptr;
  SceneObject* mobileImg = nullptr;
  SceneObject* pizaImg = nullptr;
  SceneObject* basketballImg = nullptr;
  SceneObject* rugyballImg = nullptr;
  SceneObject* maleImg = nullptr;
  SceneObject* femaleImg = nullptr;

  // The icon of a kind; null for kinds that have none (cloths, none).
  SceneObject* iconFor(StackTpye kind) const;
};

}  // namespace sf
