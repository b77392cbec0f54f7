/*
 * Gathers the references met while a load is read and checks them in one pass afterwards, so a
 * reference may name an object written further down. Each key is looked up in the plan first, then
 * among the kept objects and, if a running scene was given, in that scene.
 */
#include "platform/data/loader_refs.h"

#include "platform/data/loader_objects.h"

namespace sf::loading {

SceneObject* Outside::find(const std::string& key) const {
  for (auto& k : engine_.keptObjects())
    if (!k->destroyed() && k->key() == key) return k.get();
  if (running_)
    if (SceneObject* o = running_->findByKey(key)) return o;
  return nullptr;
}

void References::add(const Val& at, std::string key, ReadContext::RefCheck check) {
  refs_.push_back({std::move(key), std::move(check), *at.file, at.path});
}

void References::check(const Plan& plan, const Outside& outside, const Registry& reg) const {
  for (const Pending& r : refs_) {
    auto where = [&](const std::string& what) { throw DataError(r.file + ": " + r.path + ": " + what); };
    std::vector<const TypeInfo*> types;
    // The plan wins over an outside object with the same key. A live component whose type is not
    // registered gives null here, and the loop below skips it.
    if (const ObjPlan* p = plan.find(r.key)) {
      for (const CompPlan& c : p->comps) types.push_back(c.type);
    } else if (SceneObject* o = outside.find(r.key)) {
      for (auto& c : o->components()) {
        const Component& comp = *c;  // typeid of a plain reference: nothing to evaluate
        types.push_back(reg.find(std::type_index(typeid(comp))));
      }
    } else {
      where("no object \"" + r.key + "\" in the scene");
    }
    if (r.check.typeName.empty() && !r.check.accepts) continue;
    // Two flags tell two errors apart: `named` without `found` means the type is there but
    // `accepts` refused it.
    bool named = false, found = false;
    for (const TypeInfo* t : types) {
      if (!t) continue;
      if (!r.check.typeName.empty() && t->name != r.check.typeName) continue;
      named = true;
      if (!r.check.accepts || r.check.accepts(*t)) {
        found = true;
        break;
      }
    }
    if (!r.check.typeName.empty() && !named) where("object \"" + r.key + "\" has no " + r.check.typeName + " component");
    if (!found) {
      if (!r.check.typeName.empty()) where(r.check.typeName + " of \"" + r.key + "\" is not a " + r.check.wanted);
      where("object \"" + r.key + "\" has no " + r.check.wanted + " component");
    }
  }
}

}  // namespace sf::loading
