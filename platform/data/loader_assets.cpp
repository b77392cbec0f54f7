#include "platform/data/loader_assets.h"

#include <fmt/format.h>

#include <optional>

#include "platform/data/scene_cache.h"

namespace sf::loading {

namespace {

// Why a file's contents are no asset at all, or nothing.
std::optional<std::string> notAnAsset(const json& root) {
  if (!root.is_object()) return "it holds " + describeJson(root) + ", not an asset object {\"type\", \"fields\"}";
  for (auto it = root.begin(); it != root.end(); ++it)
    if (!isNote(it.key()) && it.key() != "type" && it.key() != "fields")
      return "it has \"" + it.key() + "\" (an asset has \"type\" and \"fields\")";
  if (!root.contains("type")) return std::string("it has no \"type\"");
  return std::nullopt;
}

// Assets refer to other assets only, and those are set already.
class NullResolver : public Resolver {
 public:
  SceneObject* object(const std::string&) override { return nullptr; }
  const std::vector<Component*>& components(SceneObject*) override { return none_; }

 private:
  std::vector<Component*> none_;
};

}  // namespace

Asset* AssetLoader::get(const Val& from, const std::string& path) {
  if (Asset* a = store_.find(path)) return a;
  if (auto it = pending_.find(path); it != pending_.end()) return it->second.asset.get();
  Val r = DataFiles::root(files_.readNamed(from, path, "asset"));
  // A file of another kind (a scene, a template file) is the fault of the reference to it.
  if (const std::optional<std::string> why = notAnAsset(*r.j))
    failAt(from, fmt::format("asset file \"{}\" is not an asset: {}", path, *why));
  return readNew(r, path);
}

Asset* AssetLoader::getInline(const Val& v, json body) {
  if (const std::optional<std::string> why = notAnAsset(body)) failAt(v, "not an asset written in place: " + *why);
  const std::string& typeName = readString({&body["type"], v.path + ".type", v.file, nullptr});
  const TypeInfo* t = ctx_.registry().find(typeName);
  // The name shows the value the asset holds alone (its save file), and its text tells apart
  // two that a designer wrote differently.
  std::string held;
  if (t && body.contains("fields") && body["fields"].is_object())
    for (const FieldInfo& f : t->fields)
      if (f.limits.unique && body["fields"].contains(f.name) && body["fields"][f.name].is_string())
        held = body["fields"][f.name].get<std::string>();
  const std::string text = body.dump();
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  const std::string path = fmt::format("{}{}{}:{:016x}", kInPlaceAsset, typeName, held.empty() ? "" : "(" + held + ")", hash);
  if (Asset* a = store_.find(path)) return a;
  if (auto it = pending_.find(path); it != pending_.end()) return it->second.asset.get();
  inline_.push_back(std::move(body));
  Asset* a = readNew({&inline_.back(), v.path, v.file, nullptr}, path);
  pending_[path].inPlace = true;
  return a;
}

void AssetLoader::claimed(const std::string& value, const std::string& where) {
  if (!reading_.empty()) pending_[reading_.back()].claims.push_back({value, where});
}

Asset* AssetLoader::readNew(const Val& r, const std::string& path) {
  Val tv = r.at("type");
  const std::string& tn = readString(tv);
  const TypeInfo* t = ctx_.registry().find(tn);
  if (!t || t->kind != TypeKind::asset) failAt(tv, "unknown asset type \"" + tn + "\"");
  if (!t->makeAsset) failAt(tv, "asset type \"" + tn + "\" cannot be made from a file");
  // Pending before its fields are read, so that assets may refer to each other.
  Pending& p = pending_[path];
  p.asset = t->makeAsset();
  p.type = t;
  order_.push_back(path);
  ++depth_;
  reading_.push_back(path);
  Val fv = r.j->contains("fields") ? r.at("fields") : emptyPart(r, "fields");
  expectObject(fv, "object of fields");
  p.fields = readFields(*t, fv, ctx_);
  std::vector<std::string> given;
  givenFields(*t, fv, given);
  checkComplete(*t, given, fv);
  for (const FieldInfo& f : t->fields) {
    if (!f.addsNames || !fv.j->contains(f.name) || !(*fv.j)[f.name].is_array()) continue;
    const EnumInfo* e = f.addsNames->enumeration(ctx_.registry());
    const Val rows = fv.at(f.name);
    for (size_t i = 0; i < rows.j->size(); ++i) {
      const Val row = rows.at(i);
      if (!row.j->is_object()) continue;  // the field's reader has said what is wrong
      const std::string& nk = f.addsNames->nameKey;
      const std::string& vk = f.addsNames->valueKey;
      if (!row.j->contains(nk)) failAt(row, "a row needs \"" + nk + "\": the name it adds");
      if (!row.j->contains(vk)) failAt(row, "a row needs \"" + vk + "\": the number of its name in the save files");
      added_.push_back({e, readString(row.at(nk)), readInt(row.at(vk)), row, nk, vk, path});
    }
  }
  --depth_;
  reading_.pop_back();
  return pending_[path].asset.get();
}

void AssetLoader::commit() {
  NullResolver none;
  std::vector<Asset*> added;
  for (const std::string& path : order_) {
    Pending& p = pending_[path];
    void* self = p.type->assetSelf(p.asset.get());
    for (auto& s : p.fields) s(self, none);
    added.push_back(store_.put(path, std::move(p.asset)));
  }
  // As designer data made them: before onLoaded, or anything else, touches them.
  if (keep_)
    for (size_t i = 0; i < added.size(); ++i) {
      const Pending& p = pending_[order_[i]];
      // One written in place is its scene's or template's text, which the scene's form is
      // checked against.
      // The names its rows add to enumerations, those the code does not know already.
      std::vector<SceneCache::AddedName> names;
      for (const AddedName& a : added_)
        if (a.asset == order_[i] && !a.enumeration->find(a.name)) names.push_back({a.enumeration->name, a.name, a.value});
      if (p.inPlace) {
        keep_->keepAsset(order_[i], *p.type, *added[i], {}, p.claims, names, ctx_.registry());
        continue;
      }
      const Doc& d = files_.read(order_[i]);
      if (!d.givenText)
        keep_->keepAsset(order_[i], *p.type, *added[i], {d.rel, d.size, d.hash}, p.claims, names, ctx_.registry());
    }
  pending_.clear();
  order_.clear();
  for (Asset* a : added) a->onLoaded();
}

}  // namespace sf::loading
