#pragma once
// The table of the kinds of goods, one row each (assets/goods.json): what it is called, the
// picture a customer's bubble shows for it, how a unit of it looks on a shelf, in a crate and in
// a carried pile, the item its shelves count, and its columns in the metrics. The want bubbles,
// the carried goods, the shelves, crates and workers, the item database, the metrics and the
// balance report all read it, so a new kind is one more row (with its picture and model). A row
// may add a kind the code does not name: its name becomes a StackTpye for the designer files,
// saved as the number the row gives it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/asset.h"
#include "platform/engine/object.h"
#include "state/records/records.h"

namespace sf {

class ItemObject;
class Material;
class Model;

struct GoodsKind {
  SF_RECORD(GoodsKind, kind, value, name, column, want, item, material, model, flatPile)
  std::string kind;              // its StackTpye name in the designer files ("toys")
  std::int32_t value = 0;        // its StackTpye number in the save files; the Part's kinds keep theirs
  std::string name;              // what players read ("Toys")
  std::string column;            // its metrics columns: queue_<column>, fill_<column>
  std::string want;              // the picture (sprite) in a wanting customer's bubble; "" shows none
  ItemObject* item = nullptr;    // the goods its shelves count
  Material* material = nullptr;  // a unit on a shelf, in a crate and carried; none: as designed
  Model* model = nullptr;        // the shape of a unit, likewise
  bool flatPile = false;         // carried in the flat pile (pizza boxes) rather than the goods pile

  StackTpye stackType() const { return static_cast<StackTpye>(value); }
};

class GoodsKinds : public Asset {
  SF_ASSET(GoodsKinds)
 public:
  static void describe(TypeBuilder<Self>& t);

  std::vector<GoodsKind> kinds;  // in the order of their items' ids, after the cash

  // The row of a kind, or null.
  const GoodsKind* find(StackTpye kind) const;
  // The goods table of the run (the one the designer data loaded), or null in data written
  // before there was one.
  static const GoodsKinds* loaded(const AssetStore& store);
};

// Dresses each visual of a pile of goods (a shelf's, a crate's, a carried pile) as its kind
// looks; a kind without a look leaves them as designed.
void dressGoods(const std::vector<Handle<SceneObject>>& visuals, const GoodsKind* kind);

}  // namespace sf
