/*
 * Enters the presentation components and the goods record in the given registry, pairing each
 * member with the name it is known by there. Configured members go in as fields; those the
 * components work out while running, such as the camera to face, go in as state.
 */
#include "presentation/register.h"

#include "platform/data/loader.h"
#include "platform/data/registry.h"
#include "platform/render/mesh.h"
#include "presentation/camera_facing.h"
#include "presentation/carried_goods.h"
#include "presentation/display_inventory.h"
#include "presentation/wall_blur.h"
#include "state/inventory.h"

namespace sf {

void registerPresentationTypes(Registry& reg) {
  reg.type<Billboard>().field("_camera", &Billboard::_camera);
  reg.type<LookAtCamera>()
      .state("target", &LookAtCamera::target)
      .field("upgradeCamTarget", &LookAtCamera::upgradeCamTarget);
  // The trigger hooks set blur, hence state. Transparency is a field although onFrame changes it:
  // the configured value is where the easing starts.
  reg.type<WallBlur>()
      .state("blur", &WallBlur::blur)
      .field("rend", &WallBlur::rend)
      .field("matorignal", &WallBlur::matorignal)
      .field("transparentMat", &WallBlur::transparentMat)
      .field("transparency", &WallBlur::transparency)
      .field("shutterrend", &WallBlur::shutterrend)
      .field("shutterMat", &WallBlur::shutterMat);
  reg.type<UpgradationUiFalse>().field("offobjs", &UpgradationUiFalse::offobjs);
  reg.type<DisplayInventory>()
      .field("inventoryPrefab", &DisplayInventory::inventoryPrefab)
      .field("inventory", &DisplayInventory::inventory)
      .field("X_START", &DisplayInventory::X_START)
      .field("Y_START", &DisplayInventory::Y_START)
      .field("X_SPACE_BETWEEN_ITEM", &DisplayInventory::X_SPACE_BETWEEN_ITEM)
      .field("NUMBER_OF_COLUMN", &DisplayInventory::NUMBER_OF_COLUMN)
      .field("Y_SPACE_BETWEEN_ITEMS", &DisplayInventory::Y_SPACE_BETWEEN_ITEMS);
  // GoodsItem is a plain value inside CarriedGoods::goods, not a component, so it is entered as a
  // record.
  reg.record<GoodsItem>("GoodsItem").field("kind", &GoodsItem::kind).field("item", &GoodsItem::item);
  reg.type<CarriedGoods>().field("inventory", &CarriedGoods::inventory).field("goods", &CarriedGoods::goods);
}

}  // namespace sf
