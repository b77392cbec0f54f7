/*
 * Keeps a character's named flags, triggers and floats in maps and logs changes to them in a ring
 * of recent entries. Setters update the stored value first, then go through record(), which fills
 * the slot History::push() hands out. Getters answer false or 0 for an unknown name without
 * creating it. consumeTrigger() clears a pending trigger but leaves no record and does not lower
 * its count.
 */
#include "platform/services/animator.h"

#include "platform/data/registry.h"

#include <cmath>
#include <cstring>

namespace sf {

SF_REGISTER_TYPE(Animator);

void Animator::describe(TypeBuilder<Animator>& t) {
  t.fields(SF_MEMBERS(controller, avatar));
}

// The returned slot may still hold an old change, so the caller must overwrite every field. Once
// full with first_ at 0, slot 0 becomes the newest entry and slot 1 the oldest.
Animator::Change& Animator::History::push() {
  if (size_ == kHistory) {
    Change& oldest = ring_[first_];
    first_ = (first_ + 1) % kHistory;
    return oldest;
  }
  const size_t at = (first_ + size_++) % kHistory;
  // clear() leaves the old slots in ring_, so it grows only when this index has no slot yet.
  if (at == ring_.size()) ring_.emplace_back();
  return ring_[at];
}

void Animator::record(Change::Kind k, std::string_view name, float v) {
  Change& c = history_.push();
  c.kind = k;
  c.name.assign(name);
  c.value = v;
}

void Animator::setBool(std::string_view name, bool value) {
  auto it = flags_.find(name);
  if (it == flags_.end())
    flags_.emplace(std::string(name), value);
  else if (it->second == value)
    return;  // no change to record: characters hold their flags every frame
  else
    it->second = value;
  record(Change::Kind::flag, name, value ? 1.f : 0.f);
}

bool Animator::getBool(std::string_view name) const {
  auto it = flags_.find(name);
  return it != flags_.end() && it->second;
}

void Animator::setTrigger(std::string_view name) {
  auto it = triggers_.find(name);
  if (it == triggers_.end())
    triggers_.emplace(std::string(name), true);
  else
    it->second = true;
  auto c = triggerCounts_.find(name);
  if (c == triggerCounts_.end())
    triggerCounts_.emplace(std::string(name), 1);
  else
    ++c->second;
  record(Change::Kind::trigger, name, 1.f);
}

void Animator::resetTrigger(std::string_view name) {
  auto it = triggers_.find(name);
  if (it != triggers_.end()) it->second = false;
  record(Change::Kind::resetTrigger, name, 0.f);
}

bool Animator::isTriggerSet(std::string_view name) const {
  auto it = triggers_.find(name);
  return it != triggers_.end() && it->second;
}

bool Animator::consumeTrigger(std::string_view name) {
  auto it = triggers_.find(name);
  if (it == triggers_.end() || !it->second) return false;
  it->second = false;
  return true;
}

int Animator::triggerCount(std::string_view name) const {
  auto it = triggerCounts_.find(name);
  return it == triggerCounts_.end() ? 0 : it->second;
}

std::map<std::string, float, std::less<>>::iterator Animator::findFloat(std::string_view name) {
  // Map iterators survive insertions, so the remembered one stays valid; end() must be ruled out
  // before dereferencing.
  if (lastFloat_ != floats_.end() && lastFloat_->first == name) return lastFloat_;
  auto it = floats_.find(name);
  if (it != floats_.end()) lastFloat_ = it;
  return it;
}

void Animator::setFloat(std::string_view name, float value) {
  if (!std::isfinite(value)) return;
  auto it = findFloat(name);
  if (it == floats_.end())
    lastFloat_ = floats_.emplace(std::string(name), value).first;
  else if (std::memcmp(&it->second, &value, sizeof value) == 0)
    return;  // the same value again (a character standing still) is no change
  else
    it->second = value;
  record(Change::Kind::number, name, value);
}

void Animator::setFloat(std::string_view name, float value, float dampTime, float deltaTime) {
  if (dampTime <= 0 || deltaTime <= 0) return setFloat(name, deltaTime <= 0 && dampTime > 0 ? getFloat(name) : value);
  const float current = getFloat(name);
  // The exponential makes two half frames land where one whole frame would. With dampTime and
  // deltaTime both 0.1, k is about 0.63, so 0 heading for 1 becomes 0.63.
  const float k = 1.f - portable::exp(-deltaTime / dampTime);
  setFloat(name, current + (value - current) * k);
}

float Animator::getFloat(std::string_view name) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? 0.f : it->second;
}

void Animator::setAvatar(std::string name) {
  avatar = std::move(name);
  record(Change::Kind::avatar, avatar, 0.f);
}

// Matches by name alone, whatever the kind. The pointer goes into the ring, so a later change may
// overwrite or move its target.
const Animator::Change* Animator::lastChange(std::string_view name) const {
  for (size_t i = history_.size(); i-- > 0;)
    if (history_[i].name == name) return &history_[i];
  return nullptr;
}

}  // namespace sf
