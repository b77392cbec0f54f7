/*
 * Builds one widget per container slot when the panel is first activated, then copies the slots'
 * contents into the widgets each frame. The pairs in itemsDisplayed link the two, and the pointer
 * handlers use them to get from a widget to its slot. A drag start makes a picture, drag events
 * move it, and the end changes the container according to what is hovered. The handlers never
 * touch the slot widgets' looks: the next UpdateSlots shows the result.
 */
#include "presentation/display_inventory.h"

#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/services/input.h"
#include "platform/ui/pointer.h"
#include "platform/ui/widgets.h"
#include "state/inventory.h"

namespace sf {

SF_REGISTER_TYPE(DisplayInventory);

void DisplayInventory::describe(TypeBuilder<DisplayInventory>& t) {
  t.fields(SF_MEMBERS(inventoryPrefab, inventory, X_START, Y_START, X_SPACE_BETWEEN_ITEM, NUMBER_OF_COLUMN,
                      Y_SPACE_BETWEEN_ITEMS));
}
namespace {

// Null when there is no container, no database or no such id; pictureOf turns that into an empty
// name.
const ItemObject* definition(const InventoryObject* inv, int id) {
  if (!inv || !inv->database) return nullptr;
  auto it = inv->database->GetItem.find(id);
  return it == inv->database->GetItem.end() ? nullptr : it->second;
}

std::string pictureOf(const InventoryObject* inv, int id) {
  const ItemObject* def = definition(inv, id);
  return def ? def->uiDisplay : std::string();
}

}  // namespace

void DisplayInventory::onFirstActivated() { CreateSlots(); }

void DisplayInventory::onFrame() { UpdateSlots(); }

void DisplayInventory::onDeactivated() {
  // A drag cut short by closing the panel must not leave its picture on the screen.
  dropDrag();
}

// Fills rows from left to right and downwards, y being up. With starts -100 and 80, spacings 60
// and 50 and 4 columns, slot 6 is column 2, row 1, at 20, 30.
Vec3 DisplayInventory::GetPosition(int i) {
  int columns = NUMBER_OF_COLUMN;
  // Zero columns would divide by zero below. The warning is given once per component, not once per
  // slot.
  if (columns < 1) {
    if (!warnedColumns_) Log::errorf("{}: {} columns in the inventory grid; one is used", object().name, columns);
    warnedColumns_ = true;
    columns = 1;
  }
  const int column = i % columns, row = i / columns;
  return Vec3(float(X_START + X_SPACE_BETWEEN_ITEM * column), float(Y_START - Y_SPACE_BETWEEN_ITEMS * row), 0.f);
}

void DisplayInventory::CreateSlots() {
  itemsDisplayed.clear();
  if (!inventory) return;
  auto& slots = inventory->slots();
  for (size_t i = 0; i < slots.size(); ++i) {
    SF_FAIL_IF(!inventoryPrefab, "{}: no slot widget: no slot template", object().name);
    Result<SceneObject*> made = inventoryPrefab.instantiate(engine(), &object());
    SF_FAIL_IF(!made, "{}: no slot widget: {}", object().name, made.error().message());
    SceneObject* w = *made;
    w->setLocalPosition(GetPosition(int(i)));
    w->setLocalRotation(identityRotation());
    PointerEventTrigger* trigger = w->get<PointerEventTrigger>();
    // A template that brings its own trigger keeps it, and the handlers are added to that one.
    if (!trigger) trigger = w->add<PointerEventTrigger>();
    Handle<SceneObject> self(w);
    // The handlers are given only the widget, so the pointer position is stored first for
    // OnDragStart and OnDrag to read. The widget is held by handle and looked up at each event;
    // once it is gone, nothing is called.
    auto bind = [this, self](void (DisplayInventory::*fn)(SceneObject*)) {
      return [this, self, fn](const PointerEvent& e) {
        pointer_ = e.position;
        if (SceneObject* o = self) (this->*fn)(o);
      };
    };
    trigger->add(PointerEventKind::enter, bind(&DisplayInventory::OnEnter));
    trigger->add(PointerEventKind::exit, bind(&DisplayInventory::OnExit));
    trigger->add(PointerEventKind::beginDrag, bind(&DisplayInventory::OnDragStart));
    trigger->add(PointerEventKind::endDrag, bind(&DisplayInventory::OnDragEnd));
    trigger->add(PointerEventKind::drag, bind(&DisplayInventory::OnDrag));
    // Each widget is tied to the slot itself, not to an index looked up later.
    itemsDisplayed.emplace_back(self, slots[i]);
  }
}

void DisplayInventory::UpdateSlots() {
  for (auto& [widget, slot] : itemsDisplayed) {
    SceneObject* w = widget;
    if (!w || !slot) continue;
    // The picture is expected on the widget's first child; without one, only the amount is shown.
    Image* picture = w->children().empty() ? nullptr : w->children().front()->get<Image>();
    Text* amount = w->getInChildren<Text>(true);
    if (slot->ID < 0) {
      if (picture) {
        picture->sprite.clear();
        // Clearing the sprite alone would leave a plain white rectangle, so the alpha goes to 0 as
        // well.
        picture->color = Colour(1.f, 1.f, 1.f, 0.f);
      }
      if (amount) amount->text.clear();
    } else {
      if (picture) {
        picture->sprite = pictureOf(inventory, slot->item ? slot->item->Id : slot->ID);
        picture->color = Colour(1.f, 1.f, 1.f, 1.f);
      }
      // A single unit shows no number.
      if (amount) amount->text = slot->amount == 1 ? std::string() : formatN0(slot->amount);
    }
  }
}

// A widget that has been destroyed leaves a null handle in its pair, so a null argument must be
// ruled out or it would match that pair.
Ref<InventorySlot> DisplayInventory::slotOf(const SceneObject* widget) const {
  for (const auto& [w, slot] : itemsDisplayed)
    if (w.get() == widget && widget) return slot;
  return nullptr;
}

void DisplayInventory::OnEnter(SceneObject* obj) {
  mouseItem.hoverObj = obj;
  if (Ref<InventorySlot> s = slotOf(obj)) mouseItem.hoverItem = s;
}

// A null hoverObj is what tells OnDragEnd that the release was off the widgets.
void DisplayInventory::OnExit(SceneObject*) {
  mouseItem.hoverObj = nullptr;
  mouseItem.hoverItem = nullptr;
}

void DisplayInventory::OnDragStart(SceneObject* obj) {
  dropDrag();  // a drag that never ended (its release was lost) gives way to the new one
  SceneObject* picture = engine().create("drag", object().parent());
  // Made beside the slot widgets, under the same parent. An empty slot gets this object too but no
  // Image, so its drag runs the same course with nothing to see.
  picture->add<RectTransform>()->size = Vec2(kDragImageSize);
  picture->setPosition(Vec3(pointer_, 0.f));
  Ref<InventorySlot> slot = slotOf(obj);
  if (slot && slot->ID >= 0) {
    Image* img = picture->add<Image>();
    img->sprite = pictureOf(inventory, slot->ID);
    img->raycastTarget = false;  // the slots under it keep their enter and exit
  }
  mouseItem.obj = picture;
  mouseItem.item = slot;
}

void DisplayInventory::OnDrag(SceneObject*) {
  if (SceneObject* o = mouseItem.obj) o->setPosition(Vec3(pointer_, 0.f));
}

// The source is the slot of the widget the drag began on. Released over another slot, the two go
// to MoveItem; over a hovered widget that is no slot, nothing changes; over nothing, units are
// taken away.
void DisplayInventory::OnDragEnd(SceneObject* obj) {
  Ref<InventorySlot> from = slotOf(obj);
  if (inventory && from) {
    if (mouseItem.hoverObj) {
      if (Ref<InventorySlot> to = slotOf(mouseItem.hoverObj)) {
        InventoryObject::MoveItem(*from, *to);
        inventory->Save();
      }
    } else if (from->ID >= 0) {
      // One unit of the item from every slot that holds it; an amount never goes below none.
      const int id = from->item ? from->item->Id : from->ID;
      // If three slots hold 5, 0 and 3 of the item, they end at 4, 0 and 2. The container is saved
      // once after the loop, and not at all when no slot had a unit to give.
      bool changed = false;
      for (auto& s : inventory->slots())
        if (s->item && s->item->Id == id && s->amount > 0) {
          RemoveAmount(*s, 1);
          changed = true;
        }
      if (changed) inventory->Save();
    }
  }
  dropDrag();
}

// Can be called with no drag under way, as closing the panel may do. The hover fields are left
// alone, because a new drag starts over a widget whose enter event has already come.
void DisplayInventory::dropDrag() {
  if (SceneObject* o = mouseItem.obj) engine().destroy(o);
  mouseItem.obj = nullptr;
  mouseItem.item = nullptr;
}

}  // namespace sf
