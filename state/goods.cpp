/*
 * Looks up goods rows by kind and puts a row's material and model on the renderers of a pile's
 * visuals.
 */
#include "state/goods.h"

#include "platform/data/registry.h"
#include "platform/render/mesh.h"
#include "platform/render/model.h"
#include "state/inventory.h"

namespace sf {

SF_REGISTER_TYPE(GoodsKinds);

void GoodsKinds::describe(TypeBuilder<GoodsKinds>& t) {
  t.fields(SF_MEMBERS(kinds)).addsNamesTo<StackTpye>("kind", "value");
}

// The first matching row wins; the pointer leads into kinds and is good only until that list
// changes.
const GoodsKind* GoodsKinds::find(StackTpye kind) const {
  for (const GoodsKind& k : kinds)
    if (k.stackType() == kind) return &k;
  return nullptr;
}

const GoodsKinds* GoodsKinds::loaded(const AssetStore& store) {
  for (Asset* a : store.all())
    if (auto* table = dynamic_cast<const GoodsKinds*>(a)) return table;
  return nullptr;
}

void dressGoods(const std::vector<Handle<SceneObject>>& visuals, const GoodsKind* kind) {
  if (!kind || (!kind->material && !kind->model)) return;
  for (SceneObject* o : visuals) {
    MeshRenderer* r = o ? o->get<MeshRenderer>() : nullptr;
    if (!r) continue;
    // Material and model are replaced independently: a row with one of them leaves the other as
    // designed.
    if (kind->material) r->material = kind->material;
    if (kind->model) r->model = kind->model;
  }
}

}  // namespace sf
