#pragma once
// The loader's templates: the library that the "uses" and "templates" of a load's files define;
// the scope a placed copy is read in (its parameters and the ids it renames); the expansion of
// placements and parameters, which holds the three guards against a template without end; and
// the bookkeeping of the changes a placement makes to the objects inside. Internal to the loader.
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/data/loader_files.h"
#include "platform/data/registry.h"

namespace sf {

namespace loading {
struct TemplateDef;
}

// One placed copy of a template while it is read; Val::scope points here.
struct Scope {
  std::string prefix;   // "left." — prepended to the ids declared inside
  std::string rootKey;  // "left"
  const loading::TemplateDef* def = nullptr;
  std::map<std::string, Val> params;
};

namespace loading {

// Objects written once with "repeat": ids `id`+from .. `id`+(from+count-1), referred to all
// at once as "#id[]".
struct Group {
  int from = 0, count = 0;
};

struct TemplateDef {
  std::string name;
  Val body;                   // the template's root object
  std::set<std::string> ids;  // ids declared inside (not those of nested templates)
  std::map<std::string, Group> groups;
  std::string rootId;         // the root's own id, if any
};

// The count and first number of a repeated object, checked ("repeat": 8, "from": 1).
Group readGroup(const Val& o);
// The repeated objects of a list of objects (and their children), by id; placements keep their
// template's to themselves.
void collectGroups(const Val& list, std::map<std::string, Group>& out);

class TemplateLibrary {
 public:
  // Reads the "uses" (each template file once) and "templates" of a scene or template file.
  void read(const Val& root, DataFiles& files);
  const TemplateDef* find(const std::string& name) const;

 private:
  void collectIds(const Val& o, std::set<std::string>& ids, bool root);

  std::map<std::string, TemplateDef> defs_;
  std::set<std::string> usesSeen_;
};

// The key that "#local", written at `v`, stands for: ids declared inside v's template get the
// copy's prefix, the template's root id names the copy's root, other ids are the scene's.
std::string keyInScope(const Val& v, const std::string& local);
// The key of an object declared with `id` at `v`.
std::string declaredKey(const Val& v, const std::string& id);

// Placements inside placements, and parameters standing for values. Here are the three guards
// that stop a load without end: a template that places itself, placements nested too deeply,
// a parameter whose value leads back to itself.
class TemplateExpansion {
 public:
  // Starts a copy of `def` with root key `rootKey`, placed by `placement` (whose "template"
  // value is `named`): checks the guards and sets the parameters, defaults first.
  const Scope& enter(const TemplateDef& def, const Val& named, const Val& placement, const std::string& rootKey);
  // The copy begun by the last enter() is read.
  void leave() { placing_.pop_back(); }
  // "$name" becomes the parameter's value, "$$x" the literal "$x"; inside a text "${name}"
  // becomes the parameter's text (or whole number) and "$${" the text "${"; anything else stays.
  // "$id" is the placement's own id.
  Val subst(const Val& v);
  // v with every parameter inside replaced, at any depth (notes left out).
  json substAll(const Val& v);

 private:
  Val param(const Val& v, const std::string& name);
  Val interpolate(const Val& v);

  static constexpr size_t kMaxNesting = 32;
  static constexpr int kMaxParamChain = 64;

  Val literal(const Val& at, json value);

  std::deque<Scope> scopes_;   // values point at their scope until the load ends
  std::deque<json> literals_;  // "$x" written as "$$x"
  std::vector<const TemplateDef*> placing_;
  int paramChain_ = 0;
};

// The changes placements make: a placement's own parts go to the copy's root, its "overrides"
// to the objects inside by id. Every change must find its object.
class Overrides {
 public:
  struct Mark {
    std::string key;
    size_t index;
  };
  // Records the changes of `placement`, which places the copy `sc`.
  std::vector<Mark> add(const Val& placement, const Scope& sc, TemplateExpansion& ex);
  // Calls apply(change, isPlacement) for each change to the object `key`, the innermost
  // placement's first so that outer placements win.
  template <class F>
  void forObject(const std::string& key, F&& apply) {
    auto it = byKey_.find(key);
    if (it == byKey_.end()) return;
    for (size_t i = it->second.size(); i-- > 0;) {
      it->second[i].used = true;
      const Val v = it->second[i].v;  // apply may add changes, so no reference into the list
      apply(v, it->second[i].placement);
    }
  }
  // Fails on a change whose object the copy `sc` does not have.
  void checkUsed(const std::vector<Mark>& marks, const Scope& sc) const;

 private:
  struct Change {
    Val v;
    bool placement;  // the placement's own parts (may add children and components)
    bool used = false;
  };
  std::map<std::string, std::vector<Change>> byKey_;
};

}  // namespace loading
}  // namespace sf
