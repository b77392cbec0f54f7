#include "platform/data/loader.h"

// Index
//   DocSet, TemplateData   what a load shares with the template fields that outlive it
//   Loader                 one load: the parts below, joined into the registry's ReadContext
//   TemplateRef            copies placed from code, and the field's codec
//   scene sources          sceneFileSource, registerSceneFiles, loadAsset; a scene's kept
//                          form stands in for its files while they are as they were
//
// The parts, each in its own file:
//   loader_files       reading and caching files, the checks every part of a file gets
//   loader_templates   the template library, parameters, overrides, the recursion guards
//   loader_objects     the plan of a load, read from text, and the builder of its objects
//   loader_refs        objects outside the load, checks of "#id" references
//   loader_assets      data assets, read once and committed when the load succeeds

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "platform/data/loader_assets.h"
#include "platform/data/loader_files.h"
#include "platform/data/loader_objects.h"
#include "platform/data/loader_refs.h"
#include "platform/data/loader_templates.h"
#include "platform/data/scene_cache.h"
#include "platform/engine/log.h"

namespace sf {

namespace fs = std::filesystem;
using namespace loading;

// What one scene's load has read; template fields keep it to place copies later.
struct DocSet {
  DocSet(std::string assetsDir, const Registry& r, std::string scene = {})
      : reg(r), files(std::move(assetsDir)), sceneRel(std::move(scene)) {}
  const Registry& reg;
  DataFiles files;
  TemplateLibrary templates;
  // A scene built from its kept form reads its templates from here when a copy is first placed.
  std::string sceneRel;
  bool templatesRead = false;
};

struct TemplateData {
  std::shared_ptr<DocSet> docs;
  std::string name;
};

namespace {

// ---------------------------------------------------------------- one load

class Loader final : public ReadContext {
 public:
  // `running`: the scene a copy placed from code goes into; its objects may be referred to.
  Loader(Engine& engine, std::shared_ptr<DocSet> docs, const Scene* running = nullptr)
      : docs_(std::move(docs)),
        assetStore_(engine.assets()),
        outside_(engine, running),
        assets_(engine.assets(), docs_->files, *this, keeper(engine, docs_->files.dir())),
        reader_(*this, docs_->templates, expansion_, plan_) {}

  const Registry& registry() const override { return docs_->reg; }
  Val subst(const Val& v) override { return expansion_.subst(v); }
  std::string sceneRef(const Val& v, const std::string& local, RefCheck check) override {
    if (assets_.readingFields()) failAt(v, "a data asset cannot refer to scene objects");
    std::string key = keyInScope(v, local);
    refs_.add(v, key, std::move(check));
    return key;
  }
  Asset* asset(const Val& v, const std::string& path) override { return assets_.get(v, path); }
  Asset* inlineAsset(const Val& v) override {
    Asset* a = assets_.getInline(v, expansion_.substAll(v));
    return a;
  }
  Val group(const Val& given) override {
    const Val v = expansion_.subst(given);
    const std::string& ref = v.j->get_ref<const std::string&>();
    const size_t at = ref.find("[]");
    const std::string id = ref.substr(1, at - 1), rest = ref.substr(at + 2);
    const std::map<std::string, Group>& groups = v.scope ? v.scope->def->groups : sceneGroups_;
    auto it = groups.find(id);
    if (it == groups.end()) failAt(v, "no repeated objects \"" + id + "\" to list here");
    json list = json::array();
    for (int k = 0; k < it->second.count; ++k) list.push_back("#" + id + std::to_string(it->second.from + k) + rest);
    lists_.push_back(std::move(list));
    return {&lists_.back(), v.path, v.file, v.scope};
  }
  std::shared_ptr<const std::int64_t> laterName(const Val& v, const EnumInfo& e, const std::string& name) override {
    auto slot = std::make_shared<std::int64_t>(0);
    later_.push_back({v, &e, name, slot});
    return slot;
  }
  void claim(const Val& at, const std::string& space, const std::string& value, const std::string& owner) override {
    const std::string key = space + "\n" + value;
    const std::string where = (at.file ? *at.file : std::string("?")) + ": " + at.path;
    const std::string* other = assetStore_.heldBy(key);
    if (!other)
      if (auto it = claims_.find(key); it != claims_.end()) other = &it->second.where;
    if (other)
      failAt(at, space + " \"" + value + "\" of this " + owner + " is held already, by the one at " + *other);
    claims_[key] = {where, assets_.readingFields()};
    assets_.claimed(key, where);
  }

  // Each of these reads, checks the references and commits the new assets, or throws DataError
  // and keeps nothing.
  void readScene(const std::string& rel, std::shared_ptr<const std::string> text) {
    Val r = DataFiles::root(docs_->files.read(rel, std::move(text)));
    expectObject(r, "a scene object {\"objects\": [...]}");
    onlyKeys(r, {"uses", "templates", "objects"}, "scene");
    docs_->templates.read(r, docs_->files);
    docs_->templatesRead = true;
    if (!r.j->contains("objects")) failAt(r, "scene has no \"objects\"");
    collectGroups(r.at("objects"), sceneGroups_);
    reader_.readList(r.at("objects"), -1);
    finish();
  }
  // A copy of the template `name` with root key `key`.
  void readCopy(const std::string& name, const std::string& key) {
    const json placement = {{"id", key}, {"template", name}};
    static const std::string where = "(placed from code)";
    reader_.read({&placement, "$", &where, nullptr}, -1);
    finish();
  }
  // The asset named by the reference "@path" at `ref`.
  Asset* readAsset(const Val& ref) {
    Asset* a = asset(ref, parseAssetRef(ref));
    finish();
    return a;
  }

  const Plan& plan() const { return plan_; }
  const Outside& outside() const { return outside_; }
  const std::shared_ptr<DocSet>& docs() const { return docs_; }
  // The files this load read, as it read them.
  std::vector<FileStamp> files() const {
    std::vector<FileStamp> out;
    for (const Doc& d : docs_->files.docs()) out.push_back({d.rel, d.size, d.hash});
    return out;
  }
  // The engine's cache of loaded forms, when it keeps those of this assets folder.
  static SceneCache* keeper(Engine& engine, const std::string& dir) {
    SceneCache* c = engine.service<SceneCache>();
    return c && c->assetsDir() == dir ? c : nullptr;
  }

 private:
  void finish() {
    refs_.check(plan_, outside_, registry());
    const auto added = addedNames();
    for (const Later& l : later_) {
      auto e = added.find(l.enumeration->name);
      const std::int64_t* value = nullptr;
      if (e != added.end())
        if (auto it = e->second.find(l.name); it != e->second.end()) value = &it->second;
      if (!value) {
        std::string names = l.enumeration->list();
        if (e != added.end())
          for (const auto& [n, x] : e->second) names += ", " + n;
        failAt(l.at, "unknown " + l.enumeration->name + " \"" + l.name + "\" (one of " + names + ")");
      }
      *l.slot = *value;
    }
    for (const auto& [enumeration, names] : added)
      for (const auto& [name, value] : names) assetStore_.addName(enumeration, name, value);
    assets_.commit();
    // What a committed asset holds alone stays its own for the run.
    for (const auto& [key, c] : claims_)
      if (c.byAsset) assetStore_.hold(key, c.where);
  }

  struct Claim {
    std::string where;
    bool byAsset = false;
  };
  struct Later {
    Val at;
    const EnumInfo* enumeration;
    std::string name;
    std::shared_ptr<std::int64_t> slot;
  };

  // The names the run's data adds to enumerations: those added by earlier loads and this
  // load's, each checked: a name the code knows keeps its value, a new one takes a number no
  // other name has.
  std::map<std::string, std::map<std::string, std::int64_t>> addedNames() const {
    std::map<std::string, std::map<std::string, std::int64_t>> out;
    auto namesOf = [&](const EnumInfo& e) -> std::map<std::string, std::int64_t>& {
      auto [it, fresh] = out.try_emplace(e.name);
      if (fresh)
        if (const auto* before = assetStore_.addedNames(e.name)) it->second = *before;
      return it->second;
    };
    for (const Later& l : later_) namesOf(*l.enumeration);
    for (const AssetLoader::AddedName& a : assets_.addedNames()) {
      const EnumInfo& e = *a.enumeration;
      const Val valueAt = a.at.at(a.valueKey);
      if (const std::int64_t* known = e.find(a.name)) {
        if (*known != a.value)
          failAt(valueAt, fmt::format("{} \"{}\" is {} in the save files, not {}", e.name, a.name, *known, a.value));
        continue;
      }
      if (!validId(a.name)) failAt(a.at.at(a.nameKey), "a name may hold only letters, digits, '_' and '-'");
      std::map<std::string, std::int64_t>& mine = namesOf(e);
      std::string holder;
      if (const std::string* n = e.nameOf(a.value)) holder = *n;
      for (const auto& [n, x] : mine)
        if (x == a.value && n != a.name) holder = n;
      if (!holder.empty())
        failAt(valueAt, fmt::format("{} {} is \"{}\" already; \"{}\" needs a number of its own", e.name, a.value,
                                    holder, a.name));
      if (auto it = mine.find(a.name); it != mine.end() && it->second != a.value)
        failAt(valueAt, fmt::format("{} \"{}\" is {} already, not {}", e.name, a.name, it->second, a.value));
      mine[a.name] = a.value;
    }
    return out;
  }

  std::shared_ptr<DocSet> docs_;
  AssetStore& assetStore_;
  std::map<std::string, Claim> claims_;  // values held alone, by what this load reads
  std::vector<Later> later_;              // names not (yet) known where they were read
  std::map<std::string, Group> sceneGroups_;
  std::deque<json> lists_;  // "#v[]" written out
  Outside outside_;
  TemplateExpansion expansion_;
  Plan plan_;
  References refs_;
  AssetLoader assets_;
  ObjectReader reader_;
};

}  // namespace

// ---------------------------------------------------------------- templates as fields

const std::string& TemplateRef::name() const {
  static const std::string none;
  return data_ ? data_->name : none;
}

Result<SceneObject*> TemplateRef::instantiate(Engine& engine, SceneObject* parent) const {
  auto failed = [](const std::string& e) {
    Log::error(e);
    return Error(e);
  };
  if (!data_) return failed("no template set");
  Scene* scene = engine.scene();
  if (!scene) return failed("no running scene to place template \"" + data_->name + "\" in");
  if (!data_->docs->templatesRead) {
    DocSet& d = *data_->docs;
    try {
      d.templates.read(DataFiles::root(d.files.read(d.sceneRel)), d.files);
    } catch (const DataError& e) {
      return failed(e.what());
    }
    d.templatesRead = true;
  }
  std::string id;
  do {
    id = data_->name + "-" + std::to_string(scene->nextCopyNumber());
  } while (scene->findByKey(id));
  Loader l(engine, data_->docs, scene);
  try {
    l.readCopy(data_->name, id);
  } catch (const DataError& e) {
    return failed(e.what());
  }
  Builder b(l.plan(), l.outside());
  b.create(*scene, parent);
  b.setFields();
  b.attach();
  SceneObject* root = b.root();
  if (!root) return failed("template \"" + data_->name + "\" made no object");
  root->setActive(l.plan().objects.front().active);
  return root;
}

Setter<TemplateRef> Codec<TemplateRef>::read(const Val& v, ReadContext& ctx) {
  if (v.j->is_null()) return [](TemplateRef& f, Resolver&) { f = TemplateRef(); };
  auto* l = dynamic_cast<Loader*>(&ctx);
  const std::string& name = readString(v);
  if (!l || !l->docs()->templates.find(name)) failAt(v, "unknown template \"" + name + "\"");
  TemplateRef ref;
  ref.data_ = std::make_shared<TemplateData>(TemplateData{l->docs(), name});
  return [ref](TemplateRef& f, Resolver&) { f = ref; };
}

void Codec<TemplateRef>::unpack(TemplateRef& f, PackedReader& in) {
  if (!in.flag()) {
    f = TemplateRef();
    return;
  }
  auto docs = std::static_pointer_cast<DocSet>(in.templateSource());
  if (!docs) throw PackError("a template field where no templates are");
  f.data_ = std::make_shared<TemplateData>(TemplateData{std::move(docs), in.text()});
}

// ---------------------------------------------------------------- scene sources

namespace {

class SceneFileSource : public SceneSource {
 public:
  SceneFileSource(Engine& e, std::string dir, std::string rel, const Registry& reg,
                  std::shared_ptr<const std::string> text)
      : engine_(e), rel_(rel), text_(std::move(text)), docs_(std::make_shared<DocSet>(std::move(dir), reg, rel)) {}

  Status prepare() override {
    // A text given in the file's place has no kept form.
    cache_ = text_ ? nullptr : Loader::keeper(engine_, docs_->files.dir());
    if (cache_ && (cached_ = cache_->take(engine_, rel_, docs_->reg, docs_))) return {};
    loader_ = std::make_unique<Loader>(engine_, docs_);
    try {
      loader_->readScene(rel_, text_);
    } catch (const DataError& e) {
      loader_.reset();
      return Error(e.what());
    }
    return {};
  }
  Status build(Scene& scene) override {
    if (cached_) {
      cached_->build(scene);
      return {};
    }
    if (!loader_) return Error("scene file not read");
    builder_ = std::make_unique<Builder>(loader_->plan(), loader_->outside());
    builder_->create(scene);
    // The staged scene runs no hooks until it starts, so components can go on at once.
    builder_->attach();
    return {};
  }
  Status link(Scene&) override {
    if (cached_) {
      cached_->link();
      cached_.reset();
      return {};
    }
    if (!loader_ || !builder_) return Error("scene file not read");
    builder_->setFields();
    if (cache_) cache_->keepScene(engine_, rel_, loader_->files(), loader_->plan(), builder_->objects(), docs_->reg);
    builder_.reset();
    loader_.reset();
    return {};
  }

 private:
  Engine& engine_;
  std::string rel_;
  std::shared_ptr<const std::string> text_;
  std::shared_ptr<DocSet> docs_;
  std::unique_ptr<Loader> loader_;
  std::unique_ptr<Builder> builder_;
  SceneCache* cache_ = nullptr;
  std::unique_ptr<CachedScene> cached_;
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
  SF_FAIL_IF_V(!fs::is_directory(dir, ec), names, "no scene files: {} is not a folder", dir.string());
  engine.setService<SceneCache>(std::make_shared<SceneCache>(assetsDir));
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

Result<Asset*> loadAsset(Engine& engine, const std::string& assetsDir, const std::string& path, const Registry& reg) {
  Loader l(engine, std::make_shared<DocSet>(assetsDir, reg));
  static const std::string caller = "(asset load)";
  json ref = "@" + path;
  try {
    return l.readAsset({&ref, "$", &caller, nullptr});
  } catch (const DataError& e) {
    return Error(e.what());
  }
}

}  // namespace sf
