#pragma once
// A supply container: an endless source of one kind of goods, shown as a pile that a pick
// thins and a refill restores 4 seconds after the first pick from a full pile.
#include <cstdint>
#include <vector>

#include "platform/engine/object.h"
#include "state/records/records.h"

namespace sf {

class GoodsKinds;

class ObjectContainer : public Component {
  SF_COMPONENT(ObjectContainer)
 public:
  static void describe(TypeBuilder<Self>& t);

  StackTpye objectContainedType = StackTpye::toys;
  std::int32_t maxObjs = 0;  // units shown in a full pile; at most as many as objs
  std::int32_t currentObjNo = 0;  // -1 once picks have outrun the pile
  std::vector<Handle<SceneObject>> objs;
  std::vector<Handle<SceneObject>> spawnpoint;
  bool refiilling = false;
  bool tutorialLink = false;
  std::int32_t tutTaskNo = 0;  // tutorial task reported at a pick (with tutorialLink)
  GoodsKinds* goods = nullptr;  // the goods table, which dresses the pile as its kind looks

  static constexpr double kRefillDelay = 4.0;

  void onFirstActivated() override;

  void ObjectOnner();
  void ObjectRemover();
  void ObjectReOnner();

 private:
  void showAtMarker(std::int32_t i);
};

}  // namespace sf
