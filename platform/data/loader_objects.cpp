/*
 * Turns the JSON of scenes and templates into a flat plan of objects, then builds scene objects
 * from that plan. ObjectReader walks the JSON depth first, expands repeats and template placements
 * on the way, and appends to plan_ so that a parent stands before its children. Builder then works
 * by index into the same plan: create has to come first, and setFields and attach use what it
 * made. While setFields runs, the field setters call back into Builder to turn keys into objects.
 */
#include "platform/data/loader_objects.h"

// Index
//   Plan            lookup by key
//   ObjectReader    objects, placements of templates, parts, components
//   Builder         scene objects from the plan, fields, references while fields are set

#include <array>

namespace sf::loading {

// The pointer leads into a vector, so it holds only until the plan grows.
const ObjPlan* Plan::find(const std::string& key) const {
  auto it = byKey.find(key);
  return it == byKey.end() ? nullptr : &objects[size_t(it->second)];
}

// ---------------------------------------------------------------- reading objects

void ObjectReader::readList(const Val& arr, int parent) {
  expectArray(arr, "array of objects");
  for (size_t i = 0; i < arr.j->size(); ++i) {
    // Substituted before the test, so "repeat" is looked for in the resulting value, not in the
    // raw entry.
    const Val ov = ex_.subst(arr.at(i));
    if (ov.j->is_object() && ov.j->contains("repeat"))
      readRepeated(ov, parent);
    else
      read(ov, parent);
  }
}

// Writes out one plain object for each k and reads it as if it stood in the file. With id "box",
// from 1, count 3, position [5,0,0] and step [2,0,0], this gives box1, box2 and box3 at x = 5, 7
// and 9. A missing position or step counts as zeros.
void ObjectReader::readRepeated(const Val& ov, int parent) {
  const Group g = readGroup(ov);
  const std::string id = readId(ov.at("id"));
  // Worked out in double from the numbers as written, as a designer writing them out would.
  auto numbers = [&](const char* key) {
    std::array<double, 3> out{0, 0, 0};
    if (!ov.j->contains(key)) return out;
    const Val v = ex_.subst(ov.at(key));
    readVec3(v);  // says what is wrong with it
    for (size_t i = 0; i < 3; ++i) out[i] = ex_.subst(v.at(i)).j->get<double>();
    return out;
  };
  const std::array<double, 3> at = numbers("position"), step = numbers("step");
  for (int k = 0; k < g.count; ++k) {
    json copy = *ov.j;
    // These keys have done their work, and read would reject them as unknown parts.
    copy.erase("repeat");
    copy.erase("from");
    copy.erase("step");
    copy["id"] = id + std::to_string(g.from + k);
    // With neither key written, no position is added, so a repeated template placement keeps the
    // position its template gives.
    if (ov.j->contains("position") || ov.j->contains("step"))
      copy["position"] = {at[0] + k * step[0], at[1] + k * step[1], at[2] + k * step[2]};
    // The copy is kept in a member because component plans hold on to Vals that point into it
    // after read returns.
    copies_.push_back(std::move(copy));
    read({&copies_.back(), ov.path + "(" + std::to_string(g.from + k) + ")", ov.file, ov.scope}, parent);
  }
}

// Gives the plan index to hang the object under. Since byKey holds only objects already read, a
// named parent always has a lower index than its child, which Builder::create depends on.
int ObjectReader::namedParent(const Val& ov, int parent) {
  if (!ov.j->contains("parent")) return parent;
  const Val pv = ex_.subst(ov.at("parent"));
  if (parent >= 0 || ov.scope) failAt(pv, "only an object at the scene's top level names its parent");
  const std::string& ref = readString(pv);
  if (ref.size() < 2 || ref[0] != '#') failAt(pv, "expected a parent \"#id\", got " + describeJson(*pv.j));
  auto it = plan_.byKey.find(ref.substr(1));
  if (it == plan_.byKey.end()) failAt(pv, "parent \"" + ref + "\" is no object written before this one");
  return it->second;
}

// Plans one object and everything below it. `forcedKey` is set when the object is a template's
// body: the placement's key then replaces the one its own id would give, though that id still
// serves as the default name.
void ObjectReader::read(Val ov, int parent, const std::string* forcedKey) {
  ov = ex_.subst(ov);
  expectObject(ov, "object");
  if (ov.j->contains("template")) return readPlacement(ov, parent);
  if (forcedKey)  // a template's root also declares its parameters
    onlyKeys(ov, {"id", "params", "name", "tag", "active", "position", "rotation", "scale", "components", "children"},
             "template");
  else
    onlyKeys(ov, {"id", "parent", "name", "tag", "active", "position", "rotation", "scale", "components", "children"},
             "object");
  parent = namedParent(ov, parent);
  ObjPlan o;
  std::string id;
  if (ov.j->contains("id")) id = readId(ov.at("id"));
  if (forcedKey)
    o.key = *forcedKey;
  else if (!id.empty())
    o.key = declaredKey(ov, id);
  o.name = id;
  o.parent = parent;
  // An index, not a reference, because reading children appends to the vector and may move its
  // elements.
  const int index = int(plan_.objects.size());
  // Entered before the children are read, so a descendant with the same key is caught too.
  if (!o.key.empty() && !plan_.byKey.emplace(o.key, index).second)
    failAt(ov.j->contains("id") ? ov.at("id") : ov, "object id \"" + o.key + "\" used twice");
  plan_.objects.push_back(std::move(o));
  applyParts(ov, index, false);
  if (ov.j->contains("children")) readList(ov.at("children"), index);
  // Changes from the placements around this object.
  const std::string key = plan_.objects[size_t(index)].key;
  if (key.empty()) return;
  // Runs after the object's own parts and children, so that changes win. A placement was checked
  // by readPlacement and may add components and children; an entry from "overrides" has the
  // shorter list of parts here and cannot.
  overrides_.forObject(key, [&](const Val& change, bool placement) {
    if (!placement) onlyKeys(change, {"name", "tag", "active", "position", "rotation", "scale", "fields"}, "override");
    applyParts(change, index, true);
    if (placement && change.j->contains("children")) readList(change.at("children"), index);
  });
  // Waits for the changes, as a placement may give a field that the template left out.
  for (const CompPlan& c : plan_.objects[size_t(index)].comps) checkComplete(*c.type, c.given, c.where);
}

// A placement makes no object of its own: the template's body is read in its place, under the
// placement's key and with the placement's changes waiting in overrides_.
void ObjectReader::readPlacement(const Val& pv, int parent) {
  onlyKeys(pv,
           {"id", "parent", "template", "params", "name", "tag", "active", "position", "rotation", "scale", "fields",
            "overrides", "children", "components"},
           "placement");
  parent = namedParent(pv, parent);
  Val tv = ex_.subst(pv.at("template"));
  const std::string& tn = readString(tv);
  const TemplateDef* def = lib_.find(tn);
  if (!def) failAt(tv, "unknown template \"" + tn + "\"");
  if (!pv.j->contains("id")) failAt(pv, "a template placement needs an \"id\"");
  // Worked out before entering the template, so the key belongs to the surroundings of the
  // placement.
  const std::string rootKey = declaredKey(pv, readId(pv.at("id")));
  const Scope& sc = ex_.enter(*def, tv, pv, rootKey);
  // The changes must be in place before the body is read, since read asks for them object by
  // object. The check of their use comes after the body, when its objects have all had their turn.
  const std::vector<Overrides::Mark> marks = overrides_.add(pv, sc, ex_);
  Val body = def->body;
  body.scope = &sc;
  if (body.j->contains("template")) failAt(body, "a template's root cannot itself be a template placement");
  read(body, parent, &rootKey);
  ex_.leave();
  overrides_.checkUsed(marks, sc);
}

// Writes only the parts that are present, so it can run again for a change and leave the rest
// alone. Components are appended, while the other simple parts are replaced.
void ObjectReader::applyParts(const Val& ov, int index, bool change) {
  auto obj = [&]() -> ObjPlan& { return plan_.objects[size_t(index)]; };  // the plan grows meanwhile
  if (ov.j->contains("name")) obj().name = readString(ex_.subst(ov.at("name")));
  if (ov.j->contains("tag")) obj().tag = readString(ex_.subst(ov.at("tag")));
  if (ov.j->contains("active")) obj().active = readBool(ex_.subst(ov.at("active")));
  if (ov.j->contains("position")) obj().pos = readVec3(ex_.subst(ov.at("position")));
  if (ov.j->contains("rotation")) obj().euler = readVec3(ex_.subst(ov.at("rotation")));
  if (ov.j->contains("scale")) {
    // Scale may be written as one number instead of three.
    Val sv = ex_.subst(ov.at("scale"));
    obj().scale = sv.j->is_number() ? Vec3(readFloat(sv)) : readVec3(sv);
  }
  if (ov.j->contains("components")) {
    Val cs = ex_.subst(ov.at("components"));
    expectArray(cs, "array of components");
    for (size_t i = 0; i < cs.j->size(); ++i) {
      CompPlan c = readComponent(ex_.subst(cs.at(i)));
      obj().comps.push_back(std::move(c));
    }
  }
  // Comes after the components, so a change can also set fields of a component it has just added.
  if (change && ov.j->contains("fields")) {
    Val fs = ex_.subst(ov.at("fields"));
    expectObject(fs, "object of fields by component type");
    for (auto it = fs.j->begin(); it != fs.j->end(); ++it) {
      if (isNote(it.key())) continue;
      Val one = ex_.subst(fs.at(it.key()));
      CompPlan* target = nullptr;
      // The first component of the type is taken; a second one of the same type cannot be reached
      // this way.
      for (CompPlan& c : obj().comps)
        if (c.type->name == it.key()) {
          target = &c;
          break;
        }
      if (!target) failAt(one, "object has no " + it.key() + " component to override");
      expectObject(one, "object of fields");
      // Appended behind the earlier setters, which still run. If the component sets a field to 2
      // and the change sets it to 5, setFields applies both in order and 5 stays.
      for (auto& s : readFields(*target->type, one, ctx_)) target->fields.push_back(std::move(s));
      givenFields(*target->type, one, target->given);
    }
  }
}

CompPlan ObjectReader::readComponent(const Val& cv) {
  expectObject(cv, "component object {\"type\", \"fields\"}");
  onlyKeys(cv, {"type", "enabled", "fields"}, "component");
  if (!cv.j->contains("type")) failAt(cv, "component has no \"type\"");
  Val tv = ex_.subst(cv.at("type"));
  const std::string& tn = readString(tv);
  const TypeInfo* t = ctx_.registry().find(tn);
  if (!t || t->kind != TypeKind::component) failAt(tv, "unknown component type \"" + tn + "\"");
  if (!t->makeComponent) failAt(tv, "component type \"" + tn + "\" cannot be made from a file");
  CompPlan c;
  c.type = t;
  if (cv.j->contains("enabled")) c.enabled = readBool(ex_.subst(cv.at("enabled")));
  // An absent "fields" is read as an empty object, so it passes through the same steps as a
  // written one.
  Val fv = cv.j->contains("fields") ? ex_.subst(cv.at("fields")) : emptyPart(cv, "fields");
  expectObject(fv, "object of fields");
  c.fields = readFields(*t, fv, ctx_);
  givenFields(*t, fv, c.given);
  // Kept so that the later completeness check can point at the component in its file.
  c.where = cv;
  return c;
}

// ---------------------------------------------------------------- building

SceneObject* makeObject(Scene& scene, const ObjectParts& p, SceneObject* parent) {
  SceneObject* o = scene.create(p.name, parent);
  // In a running scene a root is made inactive and stays so on return; its planned `active` is not
  // applied here. Its descendants, and all objects of a scene not yet running, get theirs below.
  if (scene.running() && p.parent < 0) o->setActive(false);
  o->setKey(p.key);
  o->tag = p.tag;
  o->setLocalPosition(p.pos);
  o->setLocalEuler(p.euler);
  o->setLocalScale(p.scale);
  if (!scene.running() || p.parent >= 0) o->setActive(p.active);
  return o;
}

// One pass is enough because a parent's index is lower than its child's. Call it once per Builder:
// objs_ grows by appending, and its indexes must match the plan's.
void Builder::create(Scene& scene, SceneObject* parent) {
  const std::vector<ObjPlan>& plan = plan_.objects;
  objs_.reserve(plan.size());
  made_.resize(plan.size());
  for (size_t i = 0; i < plan.size(); ++i) {
    const ObjPlan& p = plan[i];
    SceneObject* o = makeObject(scene, p, p.parent >= 0 ? objs_[size_t(p.parent)] : parent);
    objs_.push_back(o);
    auto& list = comps_[o];
    for (const CompPlan& c : p.comps) {
      made_[i].push_back(c.type->makeComponent());
      made_[i].back()->setEnabled(c.enabled);
      // The plain pointer stays usable after attach has moved ownership away from made_.
      list.push_back(made_[i].back().get());
    }
  }
}

// Needs create to have finished for the whole plan, so that a field may refer to an object that
// comes later in it.
void Builder::setFields() {
  for (size_t i = 0; i < plan_.objects.size(); ++i) {
    const std::vector<Component*>& made = comps_.at(objs_[i]);  // attached or not
    for (size_t k = 0; k < plan_.objects[i].comps.size(); ++k) {
      const CompPlan& c = plan_.objects[i].comps[k];
      void* self = c.type->componentSelf(made[k]);
      for (auto& s : c.fields) s(self, *this);
    }
  }
}

void Builder::attach() {
  // Leaves empty pointers in made_, which is why setFields goes through comps_.
  for (size_t i = 0; i < made_.size(); ++i)
    for (auto& c : made_[i]) objs_[i]->attach(std::move(c));
}

SceneObject* Builder::object(const std::string& key) {
  auto it = plan_.byKey.find(key);
  // A key in the plan wins over the same key outside it.
  if (it != plan_.byKey.end()) return objs_[size_t(it->second)];
  return outside_.find(key);
}

const std::vector<Component*>& Builder::components(SceneObject* o) {
  auto it = comps_.find(o);
  if (it != comps_.end()) return it->second;
  // An object from outside the plan has its components listed on first request, and that list is
  // reused, so components attached to it later do not show up.
  auto& v = comps_[o];
  for (auto& c : o->components()) v.push_back(c.get());
  return v;
}

}  // namespace sf::loading
