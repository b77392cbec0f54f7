#pragma once
// The loader's objects: the plan of a load (its objects with their parts, and their components
// with the fields already read), the reader that makes the plan from designer text, placements
// of templates included, and the builder that makes the plan's scene objects and sets their
// fields. Internal to the loader.
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/data/loader_refs.h"
#include "platform/data/loader_templates.h"
#include "platform/data/registry.h"
#include "platform/engine/scene.h"

namespace sf::loading {

struct CompPlan {
  const TypeInfo* type = nullptr;
  bool enabled = true;
  std::vector<ErasedSetter> fields;
  std::vector<std::string> given;  // the fields any part of the files gave
  Val where;                       // where the component is written
};

// An object's own parts, as a load makes it.
struct ObjectParts {
  std::string key, name, tag;
  bool active = true;
  Vec3 pos{0.f}, euler{0.f}, scale{1.f};
  int parent = -1;  // index in the plan; a parent comes before its children
};

// Makes the object in `scene` under `parent`. In a running scene a root stays inactive until
// the caller has set every field.
SceneObject* makeObject(Scene& scene, const ObjectParts& p, SceneObject* parent);

struct ObjPlan : ObjectParts {
  std::vector<CompPlan> comps;
};

// The objects of one load, in the order they are made.
struct Plan {
  std::vector<ObjPlan> objects;
  std::unordered_map<std::string, int> byKey;
  const ObjPlan* find(const std::string& key) const;
};

class ObjectReader {
 public:
  ObjectReader(ReadContext& ctx, const TemplateLibrary& lib, TemplateExpansion& ex, Plan& plan)
      : ctx_(ctx), lib_(lib), ex_(ex), plan_(plan) {}

  // An array of objects under the plan's object `parent` (-1: at the top).
  void readList(const Val& arr, int parent);
  // One object or placement; `forcedKey` is set for a template's root, which is its copy's root.
  void read(Val ov, int parent, const std::string* forcedKey = nullptr);

 private:
  void readPlacement(const Val& pv, int parent);
  // The copies of an object written once with "repeat", each with its numbered id and its
  // position moved on by "step".
  void readRepeated(const Val& ov, int parent);
  // A top-level object's "parent": an object declared before it.
  int namedParent(const Val& ov, int parent);
  // name, tag, active, transform, components and (for changes from placements) per-type fields.
  void applyParts(const Val& ov, int index, bool change);
  CompPlan readComponent(const Val& cv);

  ReadContext& ctx_;
  const TemplateLibrary& lib_;
  TemplateExpansion& ex_;
  Plan& plan_;
  Overrides overrides_;
  std::deque<json> copies_;  // the repeated objects, as if each were written out
};

// Makes a plan's objects; while their fields are set, references resolve to them first and then
// to `outside`.
class Builder : public Resolver {
 public:
  Builder(const Plan& plan, const Outside& outside) : plan_(plan), outside_(outside) {}

  // Creates the objects and their components (not attached, fields unset) under `parent`. In a
  // running scene the root stays inactive until the caller has set every field.
  void create(Scene& scene, SceneObject* parent = nullptr);
  void setFields();
  // Hands the components to their objects.
  void attach();
  SceneObject* root() const { return objs_.empty() ? nullptr : objs_.front(); }
  // The objects made, in the plan's order.
  const std::vector<SceneObject*>& objects() const { return objs_; }

  SceneObject* object(const std::string& key) override;
  const std::vector<Component*>& components(SceneObject* o) override;

 private:
  const Plan& plan_;
  const Outside& outside_;
  std::vector<SceneObject*> objs_;
  std::vector<std::vector<std::unique_ptr<Component>>> made_;  // built, not yet attached
  std::unordered_map<SceneObject*, std::vector<Component*>> comps_;
};

}  // namespace sf::loading
