/*
 * Turns the engine's current state into JSON: dumpState writes objects, components, assets and
 * field limits, while dumpServices writes a smaller document of time, frame and registered service
 * sections. Other code registers state writers and sections in tables here, and each dump calls
 * whatever is registered when it runs. Fields are written through the registry's type
 * descriptions, with a DumpContext that turns pointers into short text references. That context
 * records which objects, components and assets exist when it is built, so it describes that moment
 * and has to be built anew once they change.
 */
#include "platform/data/dump.h"

#include <unordered_set>

namespace sf {

namespace {

class LiveSet : public DumpContext {
 public:
  LiveSet(const Engine& e, const Registry& reg) : reg_(reg), store_(const_cast<Engine&>(e).assets()) {
    for (SceneObject* o : e.allObjects()) {
      objects_.insert(o);
      for (auto& c : o->components()) components_.insert(c.get());
    }
    // The store has no const view; the dump only reads it.
    for (Asset* a : const_cast<Engine&>(e).assets().all()) assets_.insert(a);
  }
  const Registry& registry() const override { return reg_; }

  // Membership is tested before the pointer is followed, so a field still holding a freed object
  // yields "<gone>" without reading its memory. The destroyed() test is still needed, since the
  // engine's list can hold objects already marked destroyed.
  json object(const SceneObject* o) const override {
    if (!o) return nullptr;
    if (!objects_.count(o) || o->destroyed()) return "<gone>";
    return ref(o);
  }
  // The set lookup has to come first here too, as c->object() reads the component. The result is
  // the owner's reference plus the type: a Door on a keyless object with id 7 gives "#~7/Door".
  json component(const Component* c) const override {
    if (!c) return nullptr;
    if (!components_.count(c) || c->object().destroyed()) return "<gone>";
    return ref(&c->object()) + "/" + c->typeName();
  }
  json asset(const Asset* a) const override {
    if (!a) return nullptr;
    if (!assets_.count(a)) return "<gone>";
    return "@" + a->assetPath();
  }
  // If several names share a value, the first in the store's list wins. The returned pointer
  // refers into that list, so it is good only while the list stays unchanged.
  const std::string* addedName(const std::string& enumeration, std::int64_t value) const override {
    if (const auto* names = store_.addedNames(enumeration))
      for (const auto& [n, x] : *names)
        if (x == value) return &n;
    return nullptr;
  }

  static std::string ref(const SceneObject* o) { return dumpRef(o); }

 private:
  const Registry& reg_;
  const AssetStore& store_;
  std::unordered_set<const SceneObject*> objects_;
  std::unordered_set<const Component*> components_;
  std::unordered_set<const Asset*> assets_;
};

// A function-local static is built on first use, so registration works even from another file's
// static initialiser.
std::map<std::type_index, DumpStateWriter>& stateWriters() {
  static std::map<std::type_index, DumpStateWriter> w;
  return w;
}

std::map<std::string, std::function<json(const Engine&)>>& sections() {
  static std::map<std::string, std::function<json(const Engine&)>> s;
  return s;
}

json fieldsOf(const TypeInfo* t, const void* self, const DumpContext& d) {
  json out = json::object();
  if (!t || !self) return out;
  for (const FieldInfo& f : t->fields) out[f.name] = f.write(self, d);
  return out;
}

}  // namespace

std::string dumpRef(const SceneObject* o) {
  // Objects made in code have no file key; their engine id stands in.
  return o->key().empty() ? "#~" + std::to_string(o->id()) : "#" + o->key();
}

// The context keeps references to the registry and the engine's asset store, so both must outlive
// it.
std::unique_ptr<DumpContext> dumpContext(const Engine& engine, const Registry& reg) {
  return std::make_unique<LiveSet>(engine, reg);
}

// The pointer leads into the map itself; adding writers for other types does not invalidate it.
const DumpStateWriter* dumpStateWriter(std::type_index type) {
  auto it = stateWriters().find(type);
  return it == stateWriters().end() ? nullptr : &it->second;
}

const std::map<std::string, std::function<json(const Engine&)>>& dumpSections() { return sections(); }

void addDumpState(std::type_index type, DumpStateWriter write) { stateWriters()[type] = std::move(write); }

// Registering a name again replaces the earlier writer. dumpState adds sections last, so one named
// "objects" would replace the built-in entry.
void addDumpSection(const std::string& name, std::function<json(const Engine&)> write) {
  sections()[name] = std::move(write);
}

namespace {
std::map<std::string, std::function<json(const Engine&)>>& servicesSections() {
  static std::map<std::string, std::function<json(const Engine&)>> m;
  return m;
}
}  // namespace

void addServicesSection(const std::string& name, std::function<json(const Engine&)> write) {
  servicesSections()[name] = std::move(write);
}

json dumpServices(const Engine& engine) {
  json out = {{"time", engine.now()}, {"frame", engine.time().frame}};
  // A section that returns null is left out here, whereas dumpState keeps it as null.
  for (const auto& [name, write] : servicesSections())
    if (json section = write(engine); !section.is_null()) out[name] = std::move(section);
  return out;
}

json dumpState(const Engine& engine, const Registry& reg) {
  LiveSet live(engine, reg);
  json objs = json::array();
  for (SceneObject* o : engine.allObjects()) {
    if (o->destroyed()) continue;
    const Vec3 p = o->position();
    const Quat q = o->rotation();
    const Vec3 e = o->euler();
    json jo = {{"ref", LiveSet::ref(o)},
               {"id", o->id()},
               {"key", o->key()},
               {"name", o->name},
               {"tag", o->tag},
               {"activeSelf", o->activeSelf()},
               {"activeInHierarchy", o->activeInHierarchy()},
               {"position", {p.x, p.y, p.z}},
               {"rotation", {q.x, q.y, q.z, q.w}},
               {"euler", {e.x, e.y, e.z}},
               {"parent", o->parent() ? json(LiveSet::ref(o->parent())) : json(nullptr)}};
    json comps = json::array();
    for (auto& c : o->components()) {
      const Component& comp = *c;
      // typeid on the reference gives the dynamic type, and the lookup is by that exact type: a
      // derived class without its own description gets null fields, not its base's.
      const std::type_index type(typeid(comp));
      const TypeInfo* t = reg.find(type);
      json jc = {{"type", c->typeName()},
                 {"enabled", c->enabled()},
                 {"fields", t ? fieldsOf(t, t->componentSelf(c.get()), live) : json(nullptr)}};
      if (auto w = stateWriters().find(type); w != stateWriters().end()) jc["state"] = w->second(comp);
      comps.push_back(std::move(jc));
    }
    jo["components"] = std::move(comps);
    objs.push_back(std::move(jo));
  }
  json assets = json::array();
  for (Asset* a : const_cast<Engine&>(engine).assets().all()) {
    if (!a->partOfPlay()) continue;  // loaded by whatever draws, so only some runs have it
    const TypeInfo* t = reg.find(std::type_index(typeid(*a)));
    assets.push_back({{"path", a->assetPath()},
                      {"type", a->typeName()},
                      {"fields", t ? fieldsOf(t, t->assetSelf(a), live) : json(nullptr)}});
  }
  // What the descriptions say of the fields' units and limits, once per type.
  json limits = json::object();
  // Indexing creates a type's entry on its first limited field, so types without limits don't
  // appear.
  for (const TypeInfo* t : reg.types())
    for (const FieldInfo& f : t->fields)
      if (f.limits.any()) limits[t->name][f.name] = f.limits.text();
  json out = {{"scene", engine.scene() ? json(engine.scene()->name()) : json(nullptr)},
              {"time", engine.now()},
              {"frame", engine.time().frame},
              {"objects", std::move(objs)},
              {"assets", std::move(assets)},
              {"fieldLimits", std::move(limits)}};
  for (const auto& [name, write] : sections()) out[name] = write(engine);
  return out;
}

}  // namespace sf
