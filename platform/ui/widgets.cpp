/*
 * Works out widget rectangles, opacity and input gating, and handles slider values and button
 * clicks. Opacity and gating come from walking up the parents through their panel groups, read
 * afresh on each call, so a changed group counts at the next query. A slider press or drag passes
 * that gate, is turned into a value by the pointer's x along the screen rectangle, then clamped,
 * stored and announced; a button passes the same gate before raising its event.
 */
#include "platform/ui/widgets.h"

#include "platform/data/registry.h"

#include <algorithm>
#include <cmath>

namespace sf {

SF_REGISTER_TYPE(RectTransform);
SF_REGISTER_TYPE(Text);
SF_REGISTER_TYPE(Image);
SF_REGISTER_TYPE(PanelGroup);
SF_REGISTER_TYPE(Slider);
SF_REGISTER_TYPE(WorldCanvas);
SF_REGISTER_TYPE(Button);

void RectTransform::describe(TypeBuilder<RectTransform>& t) {
  t.fields(SF_MEMBERS(size, pivot));
}

void Text::describe(TypeBuilder<Text>& t) {
  t.fields(SF_MEMBERS(text, color, fontSize, richText, raycastTarget, alignment, outlineColor, maxLines));
}

void Image::describe(TypeBuilder<Image>& t) {
  t.fields(SF_MEMBERS(sprite, color, fillAmount, raycastTarget));
}

void PanelGroup::describe(TypeBuilder<PanelGroup>& t) {
  t.fields(SF_MEMBERS(alpha, interactable, blocksPointer, ignoreParentGroups));
}

void Slider::describe(TypeBuilder<Slider>& t) {
  t.fields(SF_MEMBERS(minValue, maxValue, value, wholeNumbers, interactable, onValueChanged, fillColor, backColor))
      .ops(SF_MEMBERS(setValue));
}

void WorldCanvas::describe(TypeBuilder<WorldCanvas>& t) { t.fields(SF_MEMBERS(pixelsPerMetre)); }

void Button::describe(TypeBuilder<Button>& t) {
  t.fields(SF_MEMBERS(onClick, interactable))
      .ops(SF_MEMBERS(click));
}

Vec2 RectTransform::anchoredPosition() const {
  const Vec3& p = object().localPosition();
  return {p.x, p.y};
}

void RectTransform::setAnchoredPosition(Vec2 p) {
  const Vec3& cur = object().localPosition();
  object().setLocalPosition({p.x, p.y, cur.z});
}

Rect RectTransform::screenRect() const {
  const Vec3 at = object().position();
  const Vec3 scale = object().lossyScale();
  // Absolute scale keeps min below max on a mirrored widget. A width of 100 at scale 2, pivot 0.5
  // and x 300 spans 200 to 400.
  const Vec2 s{size.x * std::fabs(scale.x), size.y * std::fabs(scale.y)};
  Rect r;
  r.min = Vec2(at.x, at.y) - pivot * s;
  r.max = r.min + s;
  return r;
}

void Image::setFillAmount(float f) {
  // Clamping would let NaN through, so a non-finite fill is dropped and the old one stays.
  if (std::isfinite(f)) fillAmount = std::clamp(f, 0.f, 1.f);
}

float PanelGroup::effectiveAlpha(const SceneObject& o) {
  float a = 1.f;
  for (const SceneObject* p = &o; p; p = p->parent()) {
    bool stop = false;
    for (PanelGroup* g : p->getAll<PanelGroup>()) {
      if (!g->enabled()) continue;
      a *= std::clamp(g->alpha, 0.f, 1.f);
      // The stop applies only after this object's groups are all counted: alpha 0.5 under a
      // parent's 0.8 gives 0.4, or 0.5 when the inner group ignores its parents.
      stop = stop || g->ignoreParentGroups;
    }
    if (stop) break;
  }
  return a;
}

bool PanelGroup::interactableAt(const SceneObject& o) {
  for (const SceneObject* p = &o; p; p = p->parent()) {
    bool stop = false;
    for (PanelGroup* g : p->getAll<PanelGroup>()) {
      if (!g->enabled()) continue;
      // Tested before the stop flag, so ignoring parents never lifts a group's own refusal.
      if (!g->interactable) return false;
      stop = stop || g->ignoreParentGroups;
    }
    if (stop) break;
  }
  return true;
}

bool PanelGroup::pointerBlockedAt(const SceneObject& o) {
  for (const SceneObject* p = &o; p; p = p->parent()) {
    bool stop = false;
    for (PanelGroup* g : p->getAll<PanelGroup>()) {
      if (!g->enabled()) continue;
      if (!g->blocksPointer) return false;
      stop = stop || g->ignoreParentGroups;
    }
    if (stop) break;
  }
  // With no enabled group on the way up, the pointer counts as blocked.
  return true;
}

float Slider::clampValue(float v) const {
  // std::clamp needs ordered bounds, and a slider may run backwards, as from 10 down to 0.
  const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  return v;
}

void Slider::setValueWithoutNotify(float v) {
  if (std::isfinite(v)) value = clampValue(v);
}

void Slider::setValue(float v) {
  if (!std::isfinite(v)) return;
  const float next = clampValue(v);
  // Compared after clamping and rounding, so a drag within one whole step raises nothing.
  if (next == value) return;
  value = next;
  onValueChanged.raise(value);  // over a snapshot: a handler may change the list (or the slider)
}

float Slider::normalizedValue() const {
  // Equal ends would divide by zero.
  if (maxValue == minValue) return 0.f;
  return std::clamp((value - minValue) / (maxValue - minValue), 0.f, 1.f);
}

bool Slider::isInteractable() const {
  return interactable && isActiveAndEnabled() && PanelGroup::interactableAt(object());
}

float Slider::valueAt(Vec2 position) const {
  const RectTransform* rt = object().get<RectTransform>();
  if (!rt) return value;
  const Rect r = rt->screenRect();
  const float width = r.size().x;
  const float t = width > 0.f ? std::clamp((position.x - r.min.x) / width, 0.f, 1.f) : 0.f;
  // On a 0 to 10 slider 200 wide, a pointer 50 from the left gives 2.5, or 3 with wholeNumbers.
  return clampValue(minValue + (maxValue - minValue) * t);
}

void Slider::follow(const PointerEvent& e) {
  // Checked on each event, so a slider disabled during a drag stops following.
  if (e.button == 0 && isInteractable()) setValue(valueAt(e.position));
}

void Slider::onPointerDown(const PointerEvent& e) { follow(e); }
void Slider::onDrag(const PointerEvent& e) { follow(e); }

// A disabled canvas is passed over and the search goes on upwards.
const WorldCanvas* WorldCanvas::above(const SceneObject& o) {
  for (const SceneObject* p = &o; p; p = p->parent())
    if (const WorldCanvas* c = p->get<WorldCanvas>(); c && c->enabled()) return c;
  return nullptr;
}

bool Button::isInteractable() const {
  return interactable && isActiveAndEnabled() && PanelGroup::interactableAt(object());
}

bool Button::click() {
  if (!isInteractable()) return false;
  onClick.raise();  // over a snapshot: handlers often rebind the button they are on
  return true;
}

}  // namespace sf
