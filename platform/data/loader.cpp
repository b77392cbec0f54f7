#include "platform/data/loader.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>

#include "platform/engine/log.h"

namespace sf {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- documents and templates

struct Doc {
  std::string rel;      // path inside the assets folder
  std::string display;  // as shown in errors
  json root;
};

struct TemplateDef {
  std::string name;
  Val body;                    // the template's root object
  std::set<std::string> ids;   // ids declared inside (not those of nested templates)
  std::string rootId;          // the root's own id, if any
};

// Files read for one load; shared with the template fields that outlive it.
struct DocSet {
  std::string assetsDir;
  const Registry* reg = nullptr;
  std::deque<Doc> docs;
  std::map<std::string, TemplateDef> templates;
};

struct TemplateData {
  std::shared_ptr<DocSet> docs;
  std::string name;
};

// A template instance while it is compiled.
struct Scope {
  std::string prefix;   // "left." — prepended to the ids declared inside
  std::string rootKey;  // "left"
  const TemplateDef* def = nullptr;
  std::map<std::string, Val> params;
};

namespace {

std::string displayName(const std::string& assetsDir, const std::string& rel) {
  fs::path dir = fs::path(assetsDir).lexically_normal();
  if (dir.filename().empty()) dir = dir.parent_path();
  return (dir.filename() / rel).generic_string();
}

void fail(const std::string& file, const std::string& what) { throw DataError(file + ": " + what); }

json parseText(const std::string& text, const std::string& display) {
  try {
    return json::parse(text, nullptr, true, true);
  } catch (const json::parse_error& e) {
    size_t line = 1, col = 1;
    for (size_t i = 0; i + 1 < e.byte && i < text.size(); ++i) {
      if (text[i] == '\n') {
        ++line;
        col = 1;
      } else {
        ++col;
      }
    }
    std::string why = e.what();
    if (auto p = why.find("column "); p != std::string::npos)
      if (auto q = why.find(": ", p); q != std::string::npos) why = why.substr(q + 2);
    fail(display, fmt::format("line {}, column {}: malformed JSON: {}", line, col, why));
  }
  return {};
}

std::string readFile(const std::string& path, const std::string& display) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(display, "cannot read the file");
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) fail(display, "cannot read the file");
  return ss.str();
}

bool isNote(const std::string& k) { return !k.empty() && k[0] == '_'; }

void onlyKeys(const Val& v, std::initializer_list<const char*> allowed, const char* what) {
  for (auto it = v.j->begin(); it != v.j->end(); ++it) {
    if (isNote(it.key())) continue;
    bool ok = false;
    for (const char* a : allowed) ok = ok || it.key() == a;
    if (!ok) failAt(v.at(it.key()), fmt::format("unknown {} part \"{}\"", what, it.key()));
  }
}

bool validId(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}

struct CompPlan {
  const TypeInfo* type = nullptr;
  bool enabled = true;
  std::vector<ErasedSetter> fields;
};

struct ObjPlan {
  std::string key, name, tag;
  bool active = true;
  Vec3 pos{0.f}, euler{0.f}, scale{1.f};
  int parent = -1;
  std::vector<CompPlan> comps;
};

struct PendingRef {
  std::string key;
  ReadContext::RefCheck check;
  std::string file, path, written;
};

struct Override {
  Val v;
  bool placement;  // the placement's own parts (may add children and components)
  bool used = false;
};

struct PendingAsset {
  std::unique_ptr<Asset> asset;
  const TypeInfo* type;
  std::vector<ErasedSetter> fields;
};

class NullResolver : public Resolver {
 public:
  SceneObject* object(const std::string&) override { return nullptr; }
  const std::vector<Component*>& components(SceneObject*) override { return none_; }

 private:
  std::vector<Component*> none_;
};

}  // namespace

// ---------------------------------------------------------------- the loader

class Loader : public ReadContext {
 public:
  Loader(Engine& engine, std::shared_ptr<DocSet> docs) : engine_(engine), docs_(std::move(docs)) {}

  const Registry& registry() const override { return *docs_->reg; }

  // ---- files

  const Doc& load(const std::string& rel, std::shared_ptr<const std::string> text = nullptr) {
    for (const Doc& d : docs_->docs)
      if (d.rel == rel) return d;
    Doc d;
    d.rel = rel;
    d.display = displayName(docs_->assetsDir, rel);
    std::string body = text ? *text : readFile((fs::path(docs_->assetsDir) / rel).string(), d.display);
    d.root = parseText(body, d.display);
    docs_->docs.push_back(std::move(d));
    return docs_->docs.back();
  }

  Val rootVal(const Doc& d) { return {&d.root, "$", &d.display, nullptr}; }

  // "uses" and "templates" of a scene or template file.
  void readLibrary(const Val& root) {
    if (root.j->contains("uses")) {
      Val u = root.at("uses");
      if (!u.j->is_array()) failAt(u, "expected array of template file paths, got " + describeJson(*u.j));
      for (size_t i = 0; i < u.j->size(); ++i) {
        Val p = u.at(i);
        std::string rel = readString(p);
        json probe = "@" + rel;
        parseAssetRef({&probe, p.path, p.file, nullptr});
        if (usesSeen_.insert(rel).second) {
          const Doc& d = load(rel);
          Val r = rootVal(d);
          if (!r.j->is_object()) failAt(r, "expected a template file object, got " + describeJson(*r.j));
          onlyKeys(r, {"uses", "templates"}, "template file");
          readLibrary(r);
        }
      }
    }
    if (root.j->contains("templates")) {
      Val t = root.at("templates");
      if (!t.j->is_object()) failAt(t, "expected object of templates by name, got " + describeJson(*t.j));
      for (auto it = t.j->begin(); it != t.j->end(); ++it) {
        Val b = t.at(it.key());
        if (!validId(it.key())) failAt(b, "template name \"" + it.key() + "\" may hold only letters, digits, '_' and '-'");
        if (docs_->templates.count(it.key())) failAt(b, "template \"" + it.key() + "\" defined twice");
        if (!b.j->is_object()) failAt(b, "expected template object, got " + describeJson(*b.j));
        TemplateDef def;
        def.name = it.key();
        def.body = b;
        if (b.j->contains("id")) def.rootId = readString(b.at("id"));
        collectIds(b, def.ids, true);
        docs_->templates.emplace(it.key(), std::move(def));
      }
    }
  }

  void collectIds(const Val& o, std::set<std::string>& ids, bool root) {
    if (!o.j->is_object()) return;
    if (!root && o.j->contains("id") && (*o.j)["id"].is_string()) {
      const std::string& id = (*o.j)["id"].get_ref<const std::string&>();
      if (!ids.insert(id).second) failAt(o.at("id"), "id \"" + id + "\" used twice in this template");
    }
    if (o.j->contains("template")) {  // a nested placement hides its template's ids
      if (o.j->contains("children") && (*o.j)["children"].is_array())
        for (size_t i = 0; i < (*o.j)["children"].size(); ++i) collectIds(o.at("children").at(i), ids, false);
      return;
    }
    if (o.j->contains("children") && (*o.j)["children"].is_array())
      for (size_t i = 0; i < (*o.j)["children"].size(); ++i) collectIds(o.at("children").at(i), ids, false);
  }

  // ---- ReadContext

  Val subst(const Val& v) override {
    if (!v.j->is_string()) return v;
    const std::string& s = v.j->get_ref<const std::string&>();
    if (s.empty() || s[0] != '$') return v;
    if (s.size() > 1 && s[1] == '$') {
      literals_.push_back(json(s.substr(1)));
      return {&literals_.back(), v.path, v.file, v.scope};
    }
    std::string name = s.substr(1);
    if (!v.scope) failAt(v, "parameter \"" + s + "\" used outside a template (write \"$" + s + "\" for a literal)");
    auto it = v.scope->params.find(name);
    if (it == v.scope->params.end())
      failAt(v, "unknown parameter \"" + s + "\" of template " + v.scope->def->name);
    if (++substDepth_ > 64) {
      substDepth_ = 0;
      failAt(v, "parameter \"" + s + "\" of template " + v.scope->def->name + " refers to itself");
    }
    Val out = subst(it->second);
    --substDepth_;
    return out;
  }

  std::string fullKey(const Val& v, const std::string& local) const {
    const Scope* s = v.scope;
    if (!s) return local;
    std::string first = local.substr(0, local.find('.'));
    if (!s->def->rootId.empty() && first == s->def->rootId) return s->rootKey + local.substr(first.size());
    if (s->def->ids.count(first)) return s->prefix + local;
    return local;
  }

  std::string sceneRef(const Val& v, const std::string& local, RefCheck check) override {
    if (assetDepth_ > 0) failAt(v, "a data asset cannot refer to scene objects");
    std::string key = fullKey(v, local);
    refs_.push_back({key, std::move(check), *v.file, v.path, v.j->is_string() ? v.j->get<std::string>() : ""});
    return key;
  }

  Asset* asset(const Val& v, const std::string& path) override {
    if (Asset* a = engine_.assets().find(path)) return a;
    if (auto it = pendingAssets_.find(path); it != pendingAssets_.end()) return it->second.asset.get();
    const Doc* d = nullptr;
    try {
      d = &load(path);
    } catch (const DataError& e) {
      // Say who asked for the missing file.
      if (!fs::exists(fs::path(docs_->assetsDir) / path)) failAt(v, "asset file \"" + path + "\" not found");
      throw;
    }
    Val r = rootVal(*d);
    if (!r.j->is_object()) failAt(r, "expected an asset object {\"type\", \"fields\"}, got " + describeJson(*r.j));
    onlyKeys(r, {"type", "fields"}, "asset");
    if (!r.j->contains("type")) failAt(r, "asset has no \"type\"");
    Val tv = r.at("type");
    const std::string& tn = readString(tv);
    const TypeInfo* t = registry().find(tn);
    if (!t || t->kind != TypeKind::asset) failAt(tv, "unknown asset type \"" + tn + "\"");
    if (!t->makeAsset) failAt(tv, "asset type \"" + tn + "\" cannot be made from a file");
    PendingAsset& p = pendingAssets_[path];
    p.asset = t->makeAsset();
    p.type = t;
    assetOrder_.push_back(path);
    Asset* raw = p.asset.get();
    ++assetDepth_;
    std::vector<ErasedSetter> fields;
    if (r.j->contains("fields")) {
      Val fv = r.at("fields");
      if (!fv.j->is_object()) failAt(fv, "expected object of fields, got " + describeJson(*fv.j));
      fields = readFields(*t, fv, *this);
    } else {
      Val empty{&kEmpty, r.path + ".fields", r.file, nullptr};
      fields = readFields(*t, empty, *this);
    }
    --assetDepth_;
    pendingAssets_[path].fields = std::move(fields);
    return raw;
  }

  // Applies the new assets' fields and hands them to the engine's store.
  void commitAssets() {
    NullResolver none;
    std::vector<Asset*> added;
    for (const std::string& path : assetOrder_) {
      PendingAsset& p = pendingAssets_[path];
      void* self = p.type->assetSelf(p.asset.get());
      for (auto& s : p.fields) s(self, none);
      added.push_back(engine_.assets().put(path, std::move(p.asset)));
    }
    pendingAssets_.clear();
    assetOrder_.clear();
    for (Asset* a : added) a->onLoaded();
  }

  // ---- objects

  void readObjects(const Val& arr, int parent, const Scope* scope) {
    if (!arr.j->is_array()) failAt(arr, "expected array of objects, got " + describeJson(*arr.j));
    for (size_t i = 0; i < arr.j->size(); ++i) compileObject(arr.at(i), parent, scope, nullptr);
  }

  void compileObject(Val ov, int parent, const Scope*, const std::string* forcedKey) {
    ov = subst(ov);
    if (!ov.j->is_object()) failAt(ov, "expected object, got " + describeJson(*ov.j));
    if (ov.j->contains("template")) return compilePlacement(ov, parent, forcedKey);
    if (forcedKey)  // a template's root also declares its parameters
      onlyKeys(ov, {"id", "params", "name", "tag", "active", "position", "rotation", "scale", "components", "children"},
               "template");
    else
      onlyKeys(ov, {"id", "name", "tag", "active", "position", "rotation", "scale", "components", "children"},
               "object");
    ObjPlan o;
    std::string id;
    if (ov.j->contains("id")) {
      Val iv = ov.at("id");
      id = readString(iv);
      if (!validId(id)) failAt(iv, "id \"" + id + "\" may hold only letters, digits, '_' and '-'");
    }
    if (forcedKey)
      o.key = *forcedKey;
    else if (!id.empty())
      o.key = ov.scope ? ov.scope->prefix + id : id;
    o.name = id;
    o.parent = parent;
    const int index = int(plan_.size());
    if (!o.key.empty()) {
      if (!keyIndex_.emplace(o.key, index).second)
        failAt(ov.j->contains("id") ? ov.at("id") : ov, "object id \"" + o.key + "\" used twice");
    }
    plan_.push_back(std::move(o));
    applyParts(ov, index, false);
    if (ov.j->contains("children")) readObjects(ov.at("children"), index, ov.scope);
    // Overrides from the placements around this object: the innermost first, so outer ones win.
    const std::string key = plan_[size_t(index)].key;
    if (!key.empty())
      if (auto it = overrides_.find(key); it != overrides_.end())
        for (auto r = it->second.rbegin(); r != it->second.rend(); ++r) {
          r->used = true;
          if (!r->placement)
            onlyKeys(r->v, {"name", "tag", "active", "position", "rotation", "scale", "fields"}, "override");
          applyParts(r->v, index, true);
          if (r->placement && r->v.j->contains("children")) readObjects(r->v.at("children"), index, r->v.scope);
        }
  }

  // name, tag, active, transform, components and (for overrides) per-type fields.
  void applyParts(const Val& ov, int index, bool over) {
    auto obj = [&]() -> ObjPlan& { return plan_[size_t(index)]; };
    if (ov.j->contains("name")) obj().name = readString(subst(ov.at("name")));
    if (ov.j->contains("tag")) obj().tag = readString(subst(ov.at("tag")));
    if (ov.j->contains("active")) obj().active = readBool(subst(ov.at("active")));
    if (ov.j->contains("position")) obj().pos = readVec3(subst(ov.at("position")));
    if (ov.j->contains("rotation")) obj().euler = readVec3(subst(ov.at("rotation")));
    if (ov.j->contains("scale")) {
      Val sv = subst(ov.at("scale"));
      if (sv.j->is_number()) {
        float s = readFloat(sv);
        obj().scale = Vec3(s);
      } else {
        obj().scale = readVec3(sv);
      }
    }
    if (ov.j->contains("components")) {
      Val cs = subst(ov.at("components"));
      if (!cs.j->is_array()) failAt(cs, "expected array of components, got " + describeJson(*cs.j));
      for (size_t i = 0; i < cs.j->size(); ++i) {
        CompPlan c = compileComponent(subst(cs.at(i)));
        obj().comps.push_back(std::move(c));
      }
    }
    if (over && ov.j->contains("fields")) {
      Val fs = subst(ov.at("fields"));
      if (!fs.j->is_object()) failAt(fs, "expected object of fields by component type, got " + describeJson(*fs.j));
      for (auto it = fs.j->begin(); it != fs.j->end(); ++it) {
        if (isNote(it.key())) continue;
        Val one = subst(fs.at(it.key()));
        CompPlan* target = nullptr;
        for (CompPlan& c : obj().comps)
          if (c.type->name == it.key()) {
            target = &c;
            break;
          }
        if (!target) failAt(one, "object has no " + it.key() + " component to override");
        if (!one.j->is_object()) failAt(one, "expected object of fields, got " + describeJson(*one.j));
        for (auto& s : readFields(*target->type, one, *this)) target->fields.push_back(std::move(s));
      }
    }
  }

  CompPlan compileComponent(const Val& cv) {
    if (!cv.j->is_object()) failAt(cv, "expected component object {\"type\", \"fields\"}, got " + describeJson(*cv.j));
    onlyKeys(cv, {"type", "enabled", "fields"}, "component");
    if (!cv.j->contains("type")) failAt(cv, "component has no \"type\"");
    Val tv = subst(cv.at("type"));
    const std::string& tn = readString(tv);
    const TypeInfo* t = registry().find(tn);
    if (!t || t->kind != TypeKind::component) failAt(tv, "unknown component type \"" + tn + "\"");
    if (!t->makeComponent) failAt(tv, "component type \"" + tn + "\" cannot be made from a file");
    CompPlan c;
    c.type = t;
    if (cv.j->contains("enabled")) c.enabled = readBool(subst(cv.at("enabled")));
    if (cv.j->contains("fields")) {
      Val fv = subst(cv.at("fields"));
      if (!fv.j->is_object()) failAt(fv, "expected object of fields, got " + describeJson(*fv.j));
      c.fields = readFields(*t, fv, *this);
    } else {
      Val empty{&kEmpty, cv.path + ".fields", cv.file, cv.scope};
      c.fields = readFields(*t, empty, *this);
    }
    return c;
  }

  void compilePlacement(const Val& pv, int parent, const std::string* forcedKey) {
    onlyKeys(pv, {"id", "template", "params", "name", "tag", "active", "position", "rotation", "scale", "fields",
                  "overrides", "children", "components"},
             "placement");
    Val tv = subst(pv.at("template"));
    const std::string& tn = readString(tv);
    auto it = docs_->templates.find(tn);
    if (it == docs_->templates.end()) failAt(tv, "unknown template \"" + tn + "\"");
    const TemplateDef& def = it->second;
    std::string rootKey;
    if (forcedKey) {
      rootKey = *forcedKey;
    } else {
      if (!pv.j->contains("id")) failAt(pv, "a template placement needs an \"id\"");
      Val iv = pv.at("id");
      const std::string& id = readString(iv);
      if (!validId(id)) failAt(iv, "id \"" + id + "\" may hold only letters, digits, '_' and '-'");
      rootKey = pv.scope ? pv.scope->prefix + id : id;
    }
    if (std::find(active_.begin(), active_.end(), &def) != active_.end())
      failAt(tv, "template \"" + tn + "\" places itself");
    if (++depth_ > 32) failAt(tv, "templates nested too deeply");

    scopes_.emplace_back();
    Scope& sc = scopes_.back();
    sc.def = &def;
    sc.rootKey = rootKey;
    sc.prefix = rootKey + ".";
    // Defaults are written inside the template; placement values where the placement stands.
    if (def.body.j->contains("params")) {
      Val dp = def.body.at("params");
      dp.scope = &sc;
      if (!dp.j->is_object()) failAt(dp, "expected object of parameter defaults, got " + describeJson(*dp.j));
      for (auto p = dp.j->begin(); p != dp.j->end(); ++p) sc.params[p.key()] = dp.at(p.key());
    }
    if (pv.j->contains("params")) {
      Val pp = subst(pv.at("params"));
      if (!pp.j->is_object()) failAt(pp, "expected object of parameters, got " + describeJson(*pp.j));
      for (auto p = pp.j->begin(); p != pp.j->end(); ++p) {
        if (!sc.params.count(p.key())) failAt(pp.at(p.key()), "template " + tn + " has no parameter \"" + p.key() + "\"");
        sc.params[p.key()] = subst(pp.at(p.key()));
      }
    }
    // Per-placement changes, addressed by the ids inside the template.
    std::vector<std::pair<std::string, size_t>> mine;
    overrides_[rootKey].push_back({pv, true});
    mine.emplace_back(rootKey, overrides_[rootKey].size() - 1);
    if (pv.j->contains("overrides")) {
      Val ov = subst(pv.at("overrides"));
      if (!ov.j->is_object()) failAt(ov, "expected object of overrides by id, got " + describeJson(*ov.j));
      for (auto o = ov.j->begin(); o != ov.j->end(); ++o) {
        if (isNote(o.key())) continue;
        Val one = subst(ov.at(o.key()));
        if (!one.j->is_object()) failAt(one, "expected override object, got " + describeJson(*one.j));
        std::string k = sc.prefix + o.key();
        overrides_[k].push_back({one, false});
        mine.emplace_back(k, overrides_[k].size() - 1);
      }
    }
    Val body = def.body;
    body.scope = &sc;
    if (body.j->contains("template")) failAt(body, "a template's root cannot itself be a template placement");
    active_.push_back(&def);
    compileObject(body, parent, &sc, &rootKey);
    active_.pop_back();
    --depth_;
    for (auto& [k, i] : mine) {
      Override& o = overrides_[k][i];
      if (!o.used) failAt(o.v, "template " + tn + " has no object \"" + k.substr(sc.prefix.size()) + "\"");
    }
  }

  // ---- checks after everything is read

  const ObjPlan* planFor(const std::string& key) const {
    auto it = keyIndex_.find(key);
    return it == keyIndex_.end() ? nullptr : &plan_[size_t(it->second)];
  }

  SceneObject* outside(const std::string& key) const {
    for (auto& k : engine_.keptObjects())
      if (!k->destroyed() && k->key() == key) return k.get();
    if (outsideScene_)
      if (SceneObject* o = outsideScene_->findByKey(key)) return o;
    return nullptr;
  }

  void checkRefs() {
    for (const PendingRef& r : refs_) {
      auto where = [&](const std::string& what) { throw DataError(r.file + ": " + r.path + ": " + what); };
      const std::string shown = r.key;
      std::vector<const TypeInfo*> types;
      if (const ObjPlan* p = planFor(r.key)) {
        for (const CompPlan& c : p->comps) types.push_back(c.type);
      } else if (SceneObject* o = outside(r.key)) {
        for (auto& c : o->components()) types.push_back(registry().find(std::type_index(typeid(*c))));
      } else {
        where("no object \"" + shown + "\" in the scene");
      }
      if (r.check.typeName.empty() && !r.check.accepts) continue;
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
      if (!r.check.typeName.empty() && !named)
        where("object \"" + shown + "\" has no " + r.check.typeName + " component");
      if (!found) {
        if (!r.check.typeName.empty())
          where(r.check.typeName + " of \"" + shown + "\" is not a " + r.check.wanted);
        where("object \"" + shown + "\" has no " + r.check.wanted + " component");
      }
    }
  }

  // ---- building

  struct Built : Resolver {
    Loader* self;
    std::vector<SceneObject*> objs;
    std::unordered_map<SceneObject*, std::vector<Component*>> comps;
    std::vector<std::vector<std::unique_ptr<Component>>> made;  // built, not yet attached
    SceneObject* object(const std::string& key) override {
      auto it = self->keyIndex_.find(key);
      if (it != self->keyIndex_.end()) return objs[size_t(it->second)];
      return self->outside(key);
    }
    const std::vector<Component*>& components(SceneObject* o) override {
      auto it = comps.find(o);
      if (it != comps.end()) return it->second;
      auto& v = comps[o];
      for (auto& c : o->components()) v.push_back(c.get());
      return v;
    }
  };

  // Makes the objects and their components; fields are set by applyFields. In a running scene
  // the root stays inactive until every field is set.
  void createObjects(Built& b, Scene& scene) {
    b.self = this;
    b.objs.reserve(plan_.size());
    b.made.resize(plan_.size());
    for (size_t i = 0; i < plan_.size(); ++i) {
      const ObjPlan& p = plan_[i];
      SceneObject* parent = p.parent >= 0 ? b.objs[size_t(p.parent)] : runtimeParent_;
      SceneObject* o = scene.create(p.name, parent);
      if (scene.running() && p.parent < 0) o->setActive(false);
      o->setKey(p.key);
      o->tag = p.tag;
      o->setLocalPosition(p.pos);
      o->setLocalEuler(p.euler);
      o->setLocalScale(p.scale);
      if (!scene.running() || p.parent >= 0) o->setActive(p.active);
      b.objs.push_back(o);
      auto& list = b.comps[o];
      for (const CompPlan& c : p.comps) {
        b.made[i].push_back(c.type->makeComponent());
        b.made[i].back()->setEnabled(c.enabled);
        list.push_back(b.made[i].back().get());
      }
    }
  }

  void applyFields(Built& b) {
    for (size_t i = 0; i < plan_.size(); ++i)
      for (size_t k = 0; k < plan_[i].comps.size(); ++k) {
        const CompPlan& c = plan_[i].comps[k];
        void* self = c.type->componentSelf(b.made[i][k].get());
        for (auto& s : c.fields) s(self, b);
      }
  }

  void attachAll(Built& b) {
    for (size_t i = 0; i < plan_.size(); ++i)
      for (auto& c : b.made[i]) b.objs[i]->attach(std::move(c));
  }

  std::string readScene(const std::string& rel, std::shared_ptr<const std::string> text) {
    const Doc& d = load(rel, std::move(text));
    Val r = rootVal(d);
    if (!r.j->is_object()) failAt(r, "expected a scene object {\"objects\": [...]}, got " + describeJson(*r.j));
    onlyKeys(r, {"uses", "templates", "objects"}, "scene");
    readLibrary(r);
    if (!r.j->contains("objects")) failAt(r, "scene has no \"objects\"");
    readObjects(r.at("objects"), -1, nullptr);
    checkRefs();
    return d.display;
  }

  Engine& engine_;
  std::shared_ptr<DocSet> docs_;
  std::deque<json> literals_;
  std::deque<Scope> scopes_;
  std::set<std::string> usesSeen_;
  std::vector<ObjPlan> plan_;
  std::unordered_map<std::string, int> keyIndex_;
  std::vector<PendingRef> refs_;
  std::map<std::string, std::vector<Override>> overrides_;
  std::map<std::string, PendingAsset> pendingAssets_;
  std::vector<std::string> assetOrder_;
  std::vector<const TemplateDef*> active_;
  int depth_ = 0;
  int assetDepth_ = 0;
  int substDepth_ = 0;
  Scene* outsideScene_ = nullptr;      // runtime placements may refer into the running scene
  SceneObject* runtimeParent_ = nullptr;
  static inline const json kEmpty = json::object();

  friend class TemplateRef;
  friend struct Codec<TemplateRef>;
};

// ---------------------------------------------------------------- templates as fields

const std::string& TemplateRef::name() const {
  static const std::string none;
  return data_ ? data_->name : none;
}

SceneObject* TemplateRef::instantiate(Engine& engine, SceneObject* parent, std::string* err) const {
  auto failed = [&](const std::string& e) -> SceneObject* {
    if (err) *err = e;
    Log::error(e);
    return nullptr;
  };
  if (!data_) return failed("no template set");
  Scene* scene = engine.scene();
  if (!scene) return failed("no running scene to place template \"" + data_->name + "\" in");
  static uint64_t serial = 0;
  std::string id;
  do {
    id = data_->name + "-" + std::to_string(++serial);
  } while (scene->findByKey(id));
  Loader l(engine, data_->docs);
  l.outsideScene_ = scene;
  l.runtimeParent_ = parent;
  json placement = {{"id", id}, {"template", data_->name}};
  static const std::string where = "(placed from code)";
  try {
    l.compileObject({&placement, "$", &where, nullptr}, -1, nullptr, nullptr);
    l.checkRefs();
    l.commitAssets();
  } catch (const DataError& e) {
    return failed(e.what());
  }
  Loader::Built b;
  l.createObjects(b, *scene);
  l.applyFields(b);
  l.attachAll(b);
  SceneObject* root = b.objs.empty() ? nullptr : b.objs.front();
  if (root) root->setActive(l.plan_.front().active);
  if (err) err->clear();
  return root;
}

Setter<TemplateRef> Codec<TemplateRef>::read(const Val& v, ReadContext& ctx) {
  if (v.j->is_null()) return [](TemplateRef& f, Resolver&) { f = TemplateRef(); };
  auto* l = dynamic_cast<Loader*>(&ctx);
  const std::string& name = readString(v);
  if (!l || !l->docs_->templates.count(name)) failAt(v, "unknown template \"" + name + "\"");
  TemplateRef ref;
  auto data = std::make_shared<TemplateData>();
  data->docs = l->docs_;
  data->name = name;
  ref.data_ = std::move(data);
  return [ref](TemplateRef& f, Resolver&) { f = ref; };
}

// ---------------------------------------------------------------- scene sources

namespace {

class SceneFileSource : public SceneSource {
 public:
  SceneFileSource(Engine& e, std::string dir, std::string rel, const Registry& reg,
                  std::shared_ptr<const std::string> text)
      : engine_(e), rel_(std::move(rel)), text_(std::move(text)) {
    docs_ = std::make_shared<DocSet>();
    docs_->assetsDir = std::move(dir);
    docs_->reg = &reg;
  }

  std::string prepare() override {
    loader_ = std::make_unique<Loader>(engine_, docs_);
    try {
      loader_->readScene(rel_, text_);
      loader_->commitAssets();
    } catch (const DataError& e) {
      loader_.reset();
      return e.what();
    }
    return {};
  }
  std::string build(Scene& scene) override {
    if (!loader_) return "scene file not read";
    loader_->createObjects(built_, scene);
    // The staged scene runs no hooks until it starts, so components can go on at once.
    loader_->attachAll(built_);
    return {};
  }
  std::string link(Scene&) override {
    if (!loader_) return "scene file not read";
    for (size_t i = 0; i < loader_->plan_.size(); ++i) {
      auto& comps = built_.objs[i]->components();
      for (size_t k = 0; k < loader_->plan_[i].comps.size(); ++k) {
        const CompPlan& c = loader_->plan_[i].comps[k];
        void* self = c.type->componentSelf(comps[k].get());
        for (auto& s : c.fields) s(self, built_);
      }
    }
    loader_.reset();
    return {};
  }

 private:
  Engine& engine_;
  std::string rel_;
  std::shared_ptr<const std::string> text_;
  std::shared_ptr<DocSet> docs_;
  std::unique_ptr<Loader> loader_;
  Loader::Built built_;
};

}  // namespace

std::unique_ptr<SceneSource> sceneFileSource(Engine& engine, std::string assetsDir, std::string relPath,
                                             const Registry& reg, std::shared_ptr<const std::string> text) {
  return std::make_unique<SceneFileSource>(engine, std::move(assetsDir), std::move(relPath), reg, std::move(text));
}

std::vector<std::string> registerSceneFiles(Engine& engine, const std::string& assetsDir, const Registry& reg) {
  std::vector<std::string> names;
  fs::path dir = fs::path(assetsDir) / "scenes";
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    Log::errorf("no scene files: {} is not a folder", dir.string());
    return names;
  }
  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    std::string name = f.stem().string();
    std::string rel = "scenes/" + f.filename().string();
    Engine* e = &engine;
    const Registry* r = &reg;
    std::string d = assetsDir;
    engine.registerScene(name, [e, r, d, rel] { return sceneFileSource(*e, d, rel, *r); });
    names.push_back(name);
  }
  return names;
}

std::string loadAsset(Engine& engine, const std::string& assetsDir, const std::string& path, const Registry& reg,
                      Asset** out) {
  auto docs = std::make_shared<DocSet>();
  docs->assetsDir = assetsDir;
  docs->reg = &reg;
  Loader l(engine, docs);
  static const std::string caller = "(asset load)";
  json ref = "@" + path;
  Val v{&ref, "$", &caller, nullptr};
  try {
    Asset* a = l.asset(v, parseAssetRef(v));
    l.commitAssets();
    if (out) *out = a;
  } catch (const DataError& e) {
    if (out) *out = nullptr;
    return e.what();
  }
  return {};
}

}  // namespace sf
