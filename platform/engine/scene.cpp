/*
 * Creates a scene's objects, looks them up and lets them go. The scene owns them in one list, and
 * raw pointers are handed out. An object marked destroyed stays listed, passed over by the
 * lookups, until purgeDestroyed() drops it.
 */
#include "platform/engine/scene.h"

#include <algorithm>

#include "platform/engine/engine.h"

namespace sf {

Scene::~Scene() {
  // Children before parents is not needed: components only touch the engine when they go.
  while (!objects_.empty()) objects_.pop_back();
}

SceneObject* Scene::create(std::string name, SceneObject* parent) {
  auto o = std::make_unique<SceneObject>(engine_, std::move(name));
  SceneObject* raw = o.get();
  raw->scene_ = this;
  objects_.push_back(std::move(o));
  if (parent) raw->setParent(parent, false);
  // An object without a parent is treated as if under an active one.
  if (running_) raw->refreshActive(parent ? parent->activeInHierarchy() : true);
  return raw;
}

SceneObject* Scene::findByKey(const std::string& key) const {
  for (auto& o : objects_)
    if (!o->destroyed() && o->key() == key) return o.get();
  return nullptr;
}

SceneObject* Scene::find(std::string_view name) const {
  for (auto& o : objects_)
    if (!o->destroyed() && o->name == name) return o.get();
  return nullptr;
}

std::vector<SceneObject*> Scene::findWithTag(std::string_view tag) const {
  std::vector<SceneObject*> out;
  for (auto& o : objects_)
    if (!o->destroyed() && o->tag == tag) out.push_back(o.get());
  return out;
}

std::unique_ptr<SceneObject> Scene::release(SceneObject* o) {
  auto it = std::find_if(objects_.begin(), objects_.end(), [&](auto& p) { return p.get() == o; });
  if (it == objects_.end()) return nullptr;
  // Ownership is moved out first, as erasing the entry while it still held the object would delete
  // it.
  auto up = std::move(*it);
  objects_.erase(it);
  return up;
}

// Frees the objects, so pointers that create() or a lookup gave out for them dangle afterwards;
// the survivors keep their order.
void Scene::purgeDestroyed() {
  objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [](auto& o) { return o->destroyed(); }),
                 objects_.end());
}

}  // namespace sf
