/*
 * Turns a loaded scene into a flat run of bytes and back, so that a later load can skip its source
 * files. Saving starts with keepAsset, which packs each data asset as it is loaded; keepScene then
 * packs the scene's objects and gathers the kept assets they reach, so the assets must come first.
 * Loading starts with take, which runs SceneReader over the bytes and commits the new assets once
 * everything has been read. The CachedScene it returns needs build and then link, in that order.
 * Packers and readers mirror each other field by field, so a change to one side needs the same
 * change on the other.
 */
#include "platform/data/scene_cache.h"

// Index
//   entry format        what an entry holds, in order
//   packing             the sinks that write objects' and assets' fields
//   SceneCache          keeping assets and scenes, the entry's name, finding an entry
//   SceneReader         an entry back into components and assets, every part checked
//   CachedScene         objects from the components read
//
// An entry: the magic, the body's length and checksum, then the body:
//   format, types' signature, scene file,
//   files [rel, size, content hash],
//   types [name],
//   assets [path, type, the assets it names, its fields],
//   objects [key, name, tag, active, position, rotation, scale, parent, components [type, enabled]],
//   then each component's fields, object by object.
// Fields are the designer-set ones of the type in its order, each as its codec packs it.

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <set>
#include <unordered_map>

#include "platform/data/loader_assets.h"
#include "platform/data/loader_objects.h"
#include "platform/engine/log.h"

namespace sf {

namespace {

namespace fs = std::filesystem;

// Bumped whenever what a codec packs changes.
constexpr std::int64_t kFormat = 3;
constexpr std::array<std::uint8_t, 8> kMagic = {'S', 'F', 'S', 'C', 'E', 'N', 'E', 1};
// The magic's 8 bytes plus two 64-bit words, the body's size and its hash: 24 bytes before the
// body starts.
constexpr std::size_t kHead = kMagic.size() + 16;

// The kept form does not fit: not damage, only out of date.
struct Stale : PackError {
  using PackError::PackError;
};

// ---------------------------------------------------------------- packing

class Packer : public ValueSink {
 public:
  // The caller owns both the buffer and the set. The set gathers the path of each asset the packed
  // fields name, sorted and without repeats.
  Packer(const Registry& reg, PackedBytes& out, std::set<std::string>& assets) : reg_(reg), out_(out), assets_(assets) {}
  const Registry& registry() const override { return reg_; }
  bool withState() const override { return false; }
  void integer(std::int64_t v) override { out_.integer(v); }
  void real(double v) override { out_.real(v); }
  void flag(bool v) override { out_.flag(v); }
  void text(std::string_view v) override { out_.text(v); }
  void count(std::size_t n) override { out_.count(n); }
  // A reference starts with 0 for null or 1 for something, and the path follows only after 1. The
  // readers expect the same two values. Recording the path is what lets keepScene find the assets
  // a scene depends on.
  void asset(const Asset* a) override {
    if (!a) return out_.integer(0);
    out_.integer(1);
    out_.text(a->assetPath());
    assets_.insert(a->assetPath());
  }
  // Throwing here abandons the whole asset or scene being packed: keepAsset and keepScene catch
  // it, log the reason and keep nothing from that call.
  void gone() override { throw PackError("a reference to something destroyed"); }
  void foreign(const char* what) override { throw PackError(what); }

  // The designer-set fields of `self`, an object of type `t`.
  void fields(const TypeInfo& t, const void* self) {
    // The number of loadable fields goes first, so the reader can compare it with its own count
    // for the type before unpacking. With 5 fields of which 3 are loadable, 3 is written and then
    // those three values.
    std::size_t n = 0;
    for (const FieldInfo& f : t.fields) n += f.loadable;
    out_.count(n);
    for (const FieldInfo& f : t.fields)
      if (f.loadable) f.visit(self, *this);
  }

 protected:
  PackedBytes& out() { return out_; }

 private:
  const Registry& reg_;
  PackedBytes& out_;
  std::set<std::string>& assets_;
};

class ScenePacker final : public Packer {
 public:
  using Packer::Packer;
  // An object is named by its key rather than its index in the scene, so the reference can also
  // reach an object that lives outside this scene file.
  void object(const SceneObject* o) override {
    if (!o) return out().integer(0);
    out().integer(1);
    out().text(keyOf(*o));
  }
  // A component is named by its object's key, its place in that object's list and its type. The
  // third component is written as place 2. The type name lets the reader notice that another
  // component now stands at that place.
  void component(const Component* c) override {
    if (!c) return out().integer(0);
    const SceneObject& o = c->object();
    const auto& all = o.components();
    const auto at = std::find_if(all.begin(), all.end(), [c](const auto& p) { return p.get() == c; });
    out().integer(1);
    out().text(keyOf(o));
    out().count(std::size_t(at - all.begin()));
    out().text(c->typeName());
  }

 private:
  // An object with an empty key cannot be looked up when reading, because readObjects leaves such
  // objects out of its key table. Packing stops here instead.
  static const std::string& keyOf(const SceneObject& o) {
    if (o.key().empty()) throw PackError("a reference to an object without an id (" + o.name + ")");
    return o.key();
  }
};

// A data asset is read back before the scene's objects are, so it has no scene object or component
// to point at. An asset that refers to one is refused, and keepAsset then logs it and returns.
class AssetPacker final : public Packer {
 public:
  using Packer::Packer;
  void object(const SceneObject*) override { throw PackError("an asset refers to a scene object"); }
  void component(const Component*) override { throw PackError("an asset refers to a component"); }
};

// The whole file, read into `buf`; false when it cannot be read.
bool readWhole(const std::string& path, std::vector<std::uint8_t>& buf) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // Directories and devices are turned away, since the size taken from st_size is relied on below.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    // The buffer is sized from fstat, so bytes appended to the file after that are not read. An
    // empty file skips the loop and counts as read.
    buf.resize(std::size_t(st.st_size));
    std::size_t done = 0;
    while (ok && done < buf.size()) {
      const auto n = ::read(fd, buf.data() + done, buf.size() - done);
      // A read interrupted by a signal is tried again from the same place and does not count as a
      // failure.
      if (n < 0 && errno == EINTR) continue;
      // Zero bytes before the buffer is full means the file became shorter while it was read,
      // which fails just as an error does.
      ok = n > 0;
      if (ok) done += std::size_t(n);
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

// ---------------------------------------------------------------- reading an entry

class SceneReader final : public PackedReader {
 public:
  SceneReader(std::span<const std::uint8_t> body, Engine& engine, const Registry& reg, SceneCache& cache, CachedScene& out)
      : PackedReader(body), engine_(engine), reg_(reg), cache_(cache), out_(out) {}

  const Registry& registry() const override { return reg_; }

  // The engine's store is asked first, then the assets made from this entry, which do not enter
  // the store until commit.
  Asset* asset() override {
    if (!flagLike()) return nullptr;
    const std::string path(textView());
    if (Asset* a = engine_.assets().find(path)) return a;
    for (Fresh& f : fresh_)
      if (f.path == path) return f.asset.get();
    fail("no asset \"" + path + "\"");
  }

  // The scene's own objects do not exist until CachedScene::build, so the setter is put aside with
  // the object's index and link calls it later. An object outside the scene exists already, and
  // its setter runs at once.
  void object(std::function<void(SceneObject*)> set) override {
    if (!flagLike()) return set(nullptr);
    noSceneRefsInAssets();
    const std::string_view key = textView();
    if (auto it = keys_.find(key); it != keys_.end()) {
      out_.objectRefs_.emplace_back(it->second, std::move(set));
      return;
    }
    set(outside(key));
  }

  // Unlike objects, components are made in readObjects, before run unpacks any component field.
  // The pointer is therefore known here and can be set without waiting for link.
  void component(std::function<void(Component*)> set) override {
    if (!flagLike()) return set(nullptr);
    noSceneRefsInAssets();
    const std::string_view key = textView();
    const std::size_t index = count(0);
    const std::string_view type = textView();
    Component* c = nullptr;
    if (auto it = keys_.find(key); it != keys_.end()) {
      const auto& comps = out_.objs_[std::size_t(it->second)].comps;
      if (index < comps.size()) c = comps[index].get();
    } else {
      const auto& comps = outside(key)->components();
      if (index < comps.size()) c = comps[index].get();
    }
    // Place and type must both match. If an outside object had its components reordered since the
    // scene was packed, the place alone would give a component of the wrong type.
    if (!c || c->typeName() != type)
      fail("object \"" + std::string(key) + "\" has no " + std::string(type) + " at place " + std::to_string(index));
    set(c);
  }

  // Work put off by a component's field runs in link, after the object references are set.
  void later(std::function<void()> fn) override { out_.later_.push_back(std::move(fn)); }
  std::shared_ptr<void> templateSource() const override { return out_.templateDocs_; }
  // Names already added in this run come from the engine's assets. Names from this entry's new
  // assets reach the engine only in commit, so until then they are looked up in added_.
  bool addedValue(const std::string& enumeration, std::int64_t v) const override {
    if (const auto* run = engine_.assets().addedNames(enumeration))
      for (const auto& [name, value] : *run)
        if (value == v) return true;
    auto it = added_.find(enumeration);
    return it != added_.end() && it->second.count(v) > 0;
  }

  // Reads the whole entry (which then must end); throws PackError or Stale.
  void run(const std::string& rel) {
    // The format is checked before anything else, because the layout of all that follows depends
    // on it.
    if (integer() != kFormat) throw Stale("it was kept by another build");
    if (std::uint64_t(integer()) != reg_.signature()) throw Stale("it was kept with other types");
    if (textView() != rel) fail("it is the form of another scene");
    checkFiles();
    readTypes();
    readAssets();
    readObjects();
    // Fields come after all the objects, so a field may refer to a component of a later object.
    // The order, object by object and component by component, is the one keepScene packs in.
    for (CachedScene::Obj& o : out_.objs_)
      for (std::size_t k = 0; k < o.comps.size(); ++k) fields(*o.types[k], o.types[k]->componentSelf(o.comps[k].get()));
    if (left() != 0) fail("bytes after the end");
  }

  // The assets read go to the engine's store and are kept for later scenes, then hear
  // onLoaded, as the loader does it.
  void commit() {
    // Nothing is put in the engine's store before run has read the entry to its end, so an entry
    // that fails halfway leaves no part of its assets there.
    std::vector<Asset*> added;
    for (Fresh& f : fresh_) {
      SceneCache::KeptAsset k;
      k.type = f.type->name;
      // An asset written in place has no stamp under its path. Its file stays empty, and keepScene
      // skips such a stamp.
      if (auto it = files_.find(f.path); it != files_.end()) k.file = it->second;
      // The fields are a view into the entry's bytes, which are gone once take returns, so the
      // kept asset needs its own copy.
      k.fields.assign(f.fields.begin(), f.fields.end());
      k.refers = std::move(f.refers);
      // The entry lists assets in their earlier load order, so numbering them afresh in this loop
      // keeps their order among themselves.
      k.order = ++cache_.loaded_;
      // What it holds alone stays its own for the run, and the names it adds the run's, as the
      // loader keeps them.
      for (const auto& [value, where] : f.held)
        if (!engine_.assets().heldBy(value)) engine_.assets().hold(value, where);
      for (const SceneCache::AddedName& a : f.names) engine_.assets().addName(a.enumeration, a.name, a.value);
      // These are moved only now, because the loops above still read them.
      k.held = std::move(f.held);
      k.names = std::move(f.names);
      cache_.assets_[f.path] = std::move(k);
      added.push_back(engine_.assets().put(f.path, std::move(f.asset)));
    }
    // The hooks run in a second loop, once all the new assets are in the store, so one asset's
    // hook can find another that comes after it.
    for (Asset* a : added) a->onLoaded();
  }

 private:
  struct Fresh {
    std::string path;
    const TypeInfo* type = nullptr;
    std::unique_ptr<Asset> asset;
    // A view into the entry's body, valid only while the bytes given to the reader live.
    std::span<const std::uint8_t> fields;
    std::vector<std::string> refers;
    std::vector<std::pair<std::string, std::string>> held;
    std::vector<SceneCache::AddedName> names;
  };

  // Any value other than 0 or 1 means the bytes are damaged or the reader is out of step with the
  // packer, so reading stops.
  bool flagLike() {
    const std::int64_t k = integer();
    if (k != 0 && k != 1) fail("a reference of unknown kind");
    return k == 1;
  }
  void noSceneRefsInAssets() {
    if (inAsset_) fail("an asset that refers to a scene object");
  }
  // Looks among the objects the engine keeps, passing over destroyed ones. It is reached only for
  // a key that none of the scene's own objects has.
  SceneObject* outside(std::string_view key) {
    for (auto& k : engine_.keptObjects())
      if (!k->destroyed() && k->key() == key) return k.get();
    fail("no object \"" + std::string(key) + "\"");
  }
  void fields(const TypeInfo& t, void* self) {
    std::size_t n = 0;
    for (const FieldInfo& f : t.fields) n += f.loadable;
    if (count(0) != n) throw Stale(t.name + " has another number of fields");
    for (const FieldInfo& f : t.fields)
      if (f.loadable) f.unpack(self, *this);
  }

  void checkFiles() {
    std::vector<std::uint8_t> buf;
    for (std::size_t n = count(3); n-- > 0;) {
      // Braces evaluate their parts from left to right, so the name, size and hash are read in the
      // order they were packed. Arguments in ordinary parentheses would not promise that.
      FileStamp f{text(), std::uint64_t(integer()), std::uint64_t(integer())};
      // Each file is read again in full and compared by content, so a file saved anew with the
      // same bytes still fits. The size is compared first, which spares the hash when the lengths
      // differ. A file that cannot be read counts as changed.
      if (!readWhole((fs::path(cache_.dir_) / f.rel).string(), buf) || buf.size() != f.size ||
          contentHash(std::as_bytes(std::span(buf))) != f.hash)
        throw Stale(f.rel + " has changed");
      files_.emplace(f.rel, f);
    }
  }

  void readTypes() {
    for (std::size_t n = count(); n-- > 0;) {
      const std::string name(textView());
      const TypeInfo* t = reg_.find(name);
      if (!t) throw Stale("no type " + name);
      types_.push_back(t);
    }
  }
  // Types are referred to by their place in the entry's table. With 5 names, places 0 to 4 are
  // valid and 5 fails, as does a component type where an asset type is expected.
  const TypeInfo& type(TypeKind kind) {
    const std::size_t i = count(0);
    if (i >= types_.size() || types_[i]->kind != kind) fail("a type out of place");
    return *types_[i];
  }

  // Works in two passes: the first makes the new assets empty, the second fills their fields. That
  // way two assets can refer to each other whichever comes first.
  void readAssets() {
    for (std::size_t n = count(); n-- > 0;) {
      Fresh f;
      f.path = text();
      f.type = &type(TypeKind::asset);
      for (std::size_t r = count(); r-- > 0;) f.refers.push_back(text());
      for (std::size_t h = count(2); h-- > 0;) {
        // The value is read into a variable first because the order in which a call's arguments
        // are evaluated is not fixed. Two text() calls in one emplace_back could swap value and
        // place.
        std::string value = text();
        f.held.emplace_back(std::move(value), text());
      }
      // This n hides the outer one, which goes on counting assets.
      for (std::size_t n = count(3); n-- > 0;) {
        SceneCache::AddedName a;
        a.enumeration = text();
        a.name = text();
        a.value = integer();
        f.names.push_back(std::move(a));
      }
      // The fields carry their length in bytes, so they can be stepped over without unpacking. All
      // of an asset's parts must be read before the skip below, or the next asset would start at
      // the wrong byte.
      f.fields = take(count());
      if (engine_.assets().find(f.path)) continue;  // loaded before: the run's own copy stands
      // What its rows add, the fields read here may name already.
      for (const SceneCache::AddedName& a : f.names) added_[a.enumeration].insert(a.value);
      // An asset has a file of its own, or is written in place in the scene's files.
      if (!f.type->makeAsset || (!files_.count(f.path) && f.path.rfind(loading::kInPlaceAsset, 0) != 0))
        fail("asset \"" + f.path + "\" cannot be made here");
      f.asset = f.type->makeAsset();
      fresh_.push_back(std::move(f));
    }
    // Every asset is there before any field refers to one.
    inAsset_ = true;
    for (Fresh& f : fresh_) {
      // Each asset's fields get a reader of their own, bounded to their bytes, so a misread field
      // cannot run on into the next asset.
      AssetFields in(f.fields, *this);
      in.read(*f.type, f.asset.get());
    }
    inAsset_ = false;
  }

  void readObjects() {
    const std::size_t n = count(8);
    out_.objs_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      CachedScene::Obj o;
      o.key = text();
      o.name = text();
      o.tag = text();
      o.active = flag();
      // Nine numbers in the order keepScene writes them: position, rotation, scale, each as x, y,
      // z.
      for (float* v : {&o.pos.x, &o.pos.y, &o.pos.z, &o.euler.x, &o.euler.y, &o.euler.z, &o.scale.x, &o.scale.y, &o.scale.z})
        *v = real32();
      o.parent = int32();
      // A parent must stand earlier in the list, with -1 for none: object 2 may have -1, 0 or 1.
      // build relies on this when it takes the parent from the objects already made.
      if (o.parent < -1 || o.parent >= int(i)) fail("a parent out of place");
      for (std::size_t c = count(2); c-- > 0;) {
        const TypeInfo& t = type(TypeKind::component);
        if (!t.makeComponent) fail("component type " + t.name + " cannot be made");
        o.comps.push_back(t.makeComponent());
        o.types.push_back(&t);
        o.comps.back()->setEnabled(flag());
      }
      out_.objs_.push_back(std::move(o));
    }
    // The key table holds views into the objects' strings, so it is filled only after the last
    // object is in place. Moving a short string moves its characters too, which would leave a view
    // dangling. Empty keys are passed over and may repeat.
    for (std::size_t i = 0; i < n; ++i)
      if (!out_.objs_[i].key.empty() && !keys_.emplace(out_.objs_[i].key, int(i)).second)
        fail("object id \"" + out_.objs_[i].key + "\" used twice");
  }

  // An asset's fields, read with the entry's references.
  class AssetFields final : public PackedReader {
   public:
    // Keeps its own position in the bytes and borrows the outer reader for the registry, the added
    // names and the asset lookup.
    AssetFields(std::span<const std::uint8_t> b, SceneReader& outer) : PackedReader(b), outer_(outer) {}
    const Registry& registry() const override { return outer_.reg_; }
    bool addedValue(const std::string& enumeration, std::int64_t v) const override {
      return outer_.addedValue(enumeration, v);
    }
    Asset* asset() override {
      const std::int64_t k = integer();
      if (k == 0) return nullptr;
      if (k != 1) fail("a reference of unknown kind");
      const std::string path(textView());
      if (Asset* a = outer_.engine_.assets().find(path)) return a;
      for (Fresh& f : outer_.fresh_)
        if (f.path == path) return f.asset.get();
      fail("no asset \"" + path + "\"");
    }
    void object(std::function<void(SceneObject*)>) override { fail("an asset that refers to a scene object"); }
    void component(std::function<void(Component*)>) override { fail("an asset that refers to a component"); }
    // An asset's fields have no scene objects to wait for, so the work is done at once instead of
    // being left for link.
    void later(std::function<void()> fn) override { fn(); }
    void read(const TypeInfo& t, Asset* a) {
      std::size_t n = 0;
      for (const FieldInfo& f : t.fields) n += f.loadable;
      if (count(0) != n) throw Stale(t.name + " has another number of fields");
      void* self = t.assetSelf(a);
      for (const FieldInfo& f : t.fields)
        if (f.loadable) f.unpack(self, *this);
      // The fields must use up exactly the length that was packed; left-over bytes mean packer and
      // reader disagree.
      if (left() != 0) fail("bytes after an asset's fields");
    }

   private:
    SceneReader& outer_;
  };

  Engine& engine_;
  const Registry& reg_;
  SceneCache& cache_;
  CachedScene& out_;
  std::map<std::string, FileStamp> files_;
  std::vector<const TypeInfo*> types_;
  std::vector<Fresh> fresh_;
  std::unordered_map<std::string_view, int> keys_;  // views of the keys in out_.objs_
  std::map<std::string, std::set<std::int64_t>> added_;  // values the entry's new assets add
  bool inAsset_ = false;
};

// ---------------------------------------------------------------- SceneCache

SceneCache::SceneCache(std::string assetsDir) : dir_(std::move(assetsDir)) {}
SceneCache::~SceneCache() = default;

// The folder is made absolute and normalised, so "assets" and "./assets" give one name. The zero
// byte keeps folder and scene apart: without it, "/a" with "bc" and "/ab" with "c" would both hash
// "/abc".
std::string SceneCache::entryName(const std::string& rel) const {
  std::error_code ec;
  const std::string where = fs::absolute(dir_, ec).lexically_normal().generic_string() + '\0' + rel;
  return fmt::format("scene-{:016x}.bin", contentHash(std::as_bytes(std::span(where))));
}

void SceneCache::keepAsset(const std::string& path, const TypeInfo& type, const Asset& asset, const FileStamp& file,
                           const std::vector<std::pair<std::string, std::string>>& held,
                           const std::vector<AddedName>& names, const Registry& reg) {
  PackedBytes out;
  std::set<std::string> refers;
  AssetPacker packer(reg, out, refers);
  try {
    // The cast is there because assetSelf wants a mutable asset; the packer takes the result as
    // const and only reads it.
    packer.fields(type, type.assetSelf(const_cast<Asset*>(&asset)));
  } catch (const PackError& e) {
    Log::infof("asset {} is not kept for a later load: {}", path, e.what());
    return;
  }
  KeptAsset& k = assets_[path];
  // The referred paths come from a set, so they are sorted and unique. An asset loaded again
  // replaces its earlier form and moves to the end of the load order.
  k = {type.name, file, std::move(out.bytes()), {refers.begin(), refers.end()}, held, names, ++loaded_};
}

void SceneCache::keepScene(Engine& engine, const std::string& rel, const std::vector<FileStamp>& files,
                           const loading::Plan& plan, const std::vector<SceneObject*>& objects, const Registry& reg) {
  // Objects and fields are packed in one pass but into two buffers, because the body holds the
  // whole object table before the first field.
  PackedBytes fields;
  std::set<std::string> direct;
  ScenePacker packer(reg, fields, direct);
  std::vector<std::string> typeNames;
  // Gives a type its place in the table, adding it on first use. The first type gets 0, the next
  // new one 1, and meeting the first again gives 0.
  auto typeIndex = [&](const std::string& name) {
    const auto it = std::find(typeNames.begin(), typeNames.end(), name);
    if (it != typeNames.end()) return std::size_t(it - typeNames.begin());
    typeNames.push_back(name);
    return typeNames.size() - 1;
  };
  PackedBytes table;
  try {
    // Plan and made objects are paired by index below, and so are their components. If the counts
    // differ, values would be written against the wrong object, so the scene is not kept.
    if (objects.size() != plan.objects.size()) throw PackError("the scene made other objects than its plan");
    table.count(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
      const loading::ObjPlan& p = plan.objects[i];
      const auto& comps = objects[i]->components();
      if (comps.size() != p.comps.size()) throw PackError("object \"" + p.key + "\" has other components than its plan");
      table.text(p.key), table.text(p.name), table.text(p.tag), table.flag(p.active);
      for (const Vec3* v : {&p.pos, &p.euler, &p.scale}) table.real(v->x), table.real(v->y), table.real(v->z);
      table.integer(p.parent);
      table.count(comps.size());
      for (std::size_t k = 0; k < comps.size(); ++k) {
        const TypeInfo& t = *p.comps[k].type;
        table.count(typeIndex(t.name));
        table.flag(p.comps[k].enabled);
        packer.fields(t, t.componentSelf(comps[k].get()));
      }
    }
  } catch (const PackError& e) {
    Log::infof("scene file {} is not kept for a later load: {}", rel, e.what());
    return;
  }
  // The assets it reaches, in the order they were loaded.
  std::set<std::string> reach;
  // Follows references from asset to asset, starting with those the scene's fields name. A path
  // already reached is passed over, so two assets that name each other do not loop forever.
  std::vector<std::string> todo(direct.begin(), direct.end());
  while (!todo.empty()) {
    std::string path = std::move(todo.back());
    todo.pop_back();
    if (!reach.insert(path).second) continue;
    const auto it = assets_.find(path);
    // Without a kept form the reader could not make this asset again, so the whole scene is given
    // up rather than kept with a gap.
    if (it == assets_.end()) {
      Log::infof("scene file {} is not kept for a later load: asset {} was not loaded from its file here", rel, path);
      return;
    }
    todo.insert(todo.end(), it->second.refers.begin(), it->second.refers.end());
  }
  std::vector<const std::pair<const std::string, KeptAsset>*> kept;
  // The lookup needs no check: each path in reach was found in assets_ by the loop above.
  for (const std::string& path : reach) kept.push_back(&*assets_.find(path));
  std::sort(kept.begin(), kept.end(), [](auto* a, auto* b) { return a->second.order < b->second.order; });

  std::map<std::string, FileStamp> stamps;
  // emplace keeps the first stamp for a name, so the stamps of this load win over those kept with
  // an asset.
  for (const FileStamp& f : files) stamps.emplace(f.rel, f);
  // An asset may have been loaded for an earlier scene, in which case its file is not among those
  // this load read. Adding its stamp makes a change to that file outdate this scene too.
  for (auto* a : kept)
    if (!a->second.file.rel.empty()) stamps.emplace(a->second.file.rel, a->second.file);

  PackedBytes body;
  body.integer(kFormat);
  body.integer(std::int64_t(reg.signature()));
  body.text(rel);
  body.count(stamps.size());
  for (const auto& [name, f] : stamps) body.text(f.rel), body.integer(std::int64_t(f.size)), body.integer(std::int64_t(f.hash));
  // Asset types must enter the table before it is written just below. Otherwise the later
  // typeIndex call could hand out a place that the written table does not have.
  for (auto* a : kept) typeIndex(a->second.type);
  body.count(typeNames.size());
  for (const std::string& t : typeNames) body.text(t);
  body.count(kept.size());
  for (auto* a : kept) {
    body.text(a->first);
    body.count(typeIndex(a->second.type));
    body.count(a->second.refers.size());
    for (const std::string& r : a->second.refers) body.text(r);
    body.count(a->second.held.size());
    for (const auto& [value, where] : a->second.held) body.text(value), body.text(where);
    body.count(a->second.names.size());
    for (const AddedName& n : a->second.names) body.text(n.enumeration), body.text(n.name), body.integer(n.value);
    body.count(a->second.fields.size());
    body.raw(a->second.fields);
  }
  body.raw(table.bytes());
  body.raw(fields.bytes());
  std::vector<std::uint8_t>& b = body.bytes();

  if (const CacheStore* store = engine.service<CacheStore>()) {
    std::vector<std::uint8_t> entry(kMagic.begin(), kMagic.end());
    // Size and hash are written in the machine's own byte order and read back the same way. A
    // 100-byte body gives an entry of 124 bytes whose first word is 100.
    const std::uint64_t head[2] = {b.size(), contentHash(std::as_bytes(std::span(b)))};
    const auto* h = reinterpret_cast<const std::uint8_t*>(head);
    entry.insert(entry.end(), h, h + sizeof head);
    entry.insert(entry.end(), b.begin(), b.end());
    if (store->write(entryName(rel), entry)) Log::infof("the loaded form of {} is kept in {}", rel, entryName(rel));
  }
  // Memory keeps the body alone, without magic, size or hash, and does so whether or not there is
  // a store or its write succeeded.
  scenes_[rel] = std::move(b);
}

// Returns a copy of the body, so the reader's views hold even if take erases the scene from
// memory. Only bytes from the store go through the head check.
std::optional<std::vector<std::uint8_t>> SceneCache::bytesOf(Engine& engine, const std::string& rel) {
  if (auto it = scenes_.find(rel); it != scenes_.end()) return it->second;
  const CacheStore* store = engine.service<CacheStore>();
  if (!store) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> entry = store->read(entryName(rel));
  if (!entry) return std::nullopt;
  std::uint64_t head[2] = {};
  // Copied with memcpy because the words sit in a byte buffer. A shorter entry leaves them zero
  // and is refused below.
  if (entry->size() >= kHead) std::memcpy(head, entry->data() + kMagic.size(), sizeof head);
  // The min keeps the offset inside a short entry: 10 bytes give an empty body at offset 10
  // instead of a start past the end.
  const auto body = std::span(*entry).subspan(std::min(entry->size(), kHead));
  // The length test must come first, since it stops the magic from being compared past the end of
  // a short entry. The hash, the costliest test, comes last.
  if (entry->size() < kHead || !std::equal(kMagic.begin(), kMagic.end(), entry->begin()) || head[0] != body.size() ||
      head[1] != contentHash(std::as_bytes(body))) {
    Log::infof("the loaded form of {} kept in {} is damaged: read from its files", rel, entryName(rel));
    return std::nullopt;
  }
  return std::vector<std::uint8_t>(body.begin(), body.end());
}

std::unique_ptr<CachedScene> SceneCache::take(Engine& engine, const std::string& rel, const Registry& reg,
                                              std::shared_ptr<void> templateDocs) {
  // Asked before the body is stored in memory at the end; it only decides which message is logged.
  const bool inMemory = scenes_.count(rel) > 0;
  const std::optional<std::vector<std::uint8_t>> body = bytesOf(engine, rel);
  if (!body) return nullptr;
  auto scene = std::make_unique<CachedScene>();
  // Set before reading starts, because fields can ask the reader for the template source while
  // they unpack.
  scene->templateDocs_ = std::move(templateDocs);
  try {
    SceneReader in(*body, engine, reg, *this, *scene);
    in.run(rel);
    in.commit();
  } catch (const Stale& e) {
    // Stale derives from PackError, so it has to be caught first to get its own message. Both
    // cases drop the copy in memory and return null, while an entry in the store stays until it is
    // written over.
    Log::infof("the loaded form of {} is out of date ({}): read from its files", rel, e.what());
    scenes_.erase(rel);
    return nullptr;
  } catch (const PackError& e) {
    Log::infof("the loaded form of {} does not read ({}): read from its files", rel, e.what());
    scenes_.erase(rel);
    return nullptr;
  }
  if (inMemory)
    Log::infof("{} built from its loaded form kept in memory", rel);
  else
    Log::infof("{} built from its loaded form kept in {}", rel, entryName(rel));
  // Puts a body that came from the store in memory for the next load; one already there is left
  // alone. Its files are still compared again at each take.
  scenes_.try_emplace(rel, *body);
  return scene;
}

// ---------------------------------------------------------------- CachedScene

CachedScene::~CachedScene() = default;

// Can be called once only, since the components are moved out of the parts. The raw pointers in
// made_ are used again by link, so the objects must still be alive then.
void CachedScene::build(Scene& scene) {
  // As the loader's builder makes them: objects in order, then the components.
  made_.reserve(objs_.size());
  // A parent's index is lower than its child's, as readObjects checked, so made_ already holds the
  // parent when the child is made.
  for (const Obj& p : objs_)
    made_.push_back(loading::makeObject(scene, p, p.parent >= 0 ? made_[std::size_t(p.parent)] : nullptr));
  for (std::size_t i = 0; i < objs_.size(); ++i)
    for (auto& c : objs_[i].comps) made_[i]->attach(std::move(c));
}

// Needs build to have filled made_. References are set before the put-off work runs, so that work
// can use them. Clearing both lists frees what the functions captured and makes a second call do
// nothing.
void CachedScene::link() {
  for (auto& [index, set] : objectRefs_) set(made_[std::size_t(index)]);
  for (auto& fn : later_) fn();
  objectRefs_.clear();
  later_.clear();
}

}  // namespace sf
