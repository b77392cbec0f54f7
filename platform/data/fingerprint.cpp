#include "platform/data/fingerprint.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <typeindex>
#include <unordered_map>

#include "platform/data/dump.h"
#include "platform/engine/engine.h"

namespace sf {

namespace {

// A value as text, numbers as short as they read back: a float field's value as the float.
void appendText(std::string& out, const json& j) {
  switch (j.type()) {
    case json::value_t::number_float: {
      const double d = j.get<double>();
      // A field holding 0.1f arrives as the double 0.10000000149011612; it survives the trip
      // through float, so it prints as 0.1. A double that would lose digits prints in full, and
      // NaN, unequal to itself, also takes the second branch.
      if (double(float(d)) == d)
        fmt::format_to(std::back_inserter(out), "{}", float(d));
      else
        fmt::format_to(std::back_inserter(out), "{}", d);
      break;
    }
    case json::value_t::array: {
      out += '[';
      bool first = true;
      for (const json& e : j) {
        if (!first) out += ',';
        first = false;
        appendText(out, e);
      }
      out += ']';
      break;
    }
    case json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = j.begin(); it != j.end(); ++it) {
        if (!first) out += ',';
        first = false;
        out += json(it.key()).dump() + ':';
        appendText(out, it.value());
      }
      out += '}';
      break;
    }
    default:
      out += j.dump();
      break;
  }
}

// References as the dump writes them. What a field reaches comes through a handle or is an
// asset, so whatever is not destroyed can be read without the dump's list of what lives.
class LiveRefs final : public DumpContext {
 public:
  explicit LiveRefs(const Registry& reg) : reg_(reg) {}
  const Registry& registry() const override { return reg_; }
  json object(const SceneObject* o) const override {
    if (!o) return nullptr;
    return o->destroyed() ? json("<gone>") : json(dumpRef(o));
  }
  json component(const Component* c) const override {
    if (!c) return nullptr;
    return c->object().destroyed() ? json("<gone>") : json(dumpRef(&c->object()) + "/" + c->typeName());
  }
  json asset(const Asset* a) const override { return a ? json("@" + a->assetPath()) : json(nullptr); }

 private:
  const Registry& reg_;
};

// One of the first values of a group, kept to be written as text if the group has no more:
// a field is written only then.
struct Kept {
  json value;
  const FieldInfo* field = nullptr;
  const void* self = nullptr;
  json text(const DumpContext& d) const { return field ? field->write(self, d) : value; }
};

// The values of one group: hashed as they come (a word-wise multiply-xor over a self-delimiting
// encoding); the first few are kept, to be shown as text when the group has no more.
struct Group {
  static constexpr uint64_t kStart = 1469598103934665603ull;
  uint64_t hash = kStart;
  int count = 0;
  std::array<Kept, Fingerprinter::kTextValues> first;

  // `first` keeps its old entries, as value() reads no further than `count`.
  void reset() {
    hash = kStart;
    count = 0;
  }
  // Multiplying carries changes only towards the high bits; the shift brings them back down so
  // that later steps see them.
  void mix(uint64_t v) {
    hash = (hash ^ v) * 0x100000001b3ull;
    hash ^= hash >> 29;
  }
  // Eleven bytes make one full word and a tail of three, mixed with 3 in the top byte. A tail has
  // at most seven bytes, and an empty one is still mixed. memcpy allows unaligned input.
  void bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (; n >= 8; b += 8, n -= 8) {
      uint64_t w;
      std::memcpy(&w, b, 8);
      mix(w);
    }
    uint64_t w = 0;
    std::memcpy(&w, b, n);
    mix(w ^ (uint64_t(n) << 56));
  }
  // T must be trivially copyable and at most eight bytes, or the copy overruns `w`. Bits are
  // hashed, not values: 0.0 and -0.0 differ.
  template <class T>
  void raw(T v) {
    uint64_t w = 0;
    std::memcpy(&w, &v, sizeof v);
    mix(w);
  }
  // The length goes first, so "ab","c" and "a","bc" hash differently.
  void text(const std::string& s) { raw(s.size()), bytes(s.data(), s.size()); }
  void tag(char c) { raw(c); }

  void hashJson(const json& j) {
    switch (j.type()) {
      case json::value_t::null:
        tag('n');
        break;
      case json::value_t::boolean:
        tag(j.get<bool>() ? 't' : 'f');
        break;
      case json::value_t::number_integer:
        tag('i'), raw(j.get<int64_t>());
        break;
      case json::value_t::number_unsigned:
        tag('u'), raw(j.get<uint64_t>());
        break;
      case json::value_t::number_float:
        tag('d'), raw(j.get<double>());
        break;
      case json::value_t::string:
        tag('s'), text(j.get_ref<const std::string&>());
        break;
      case json::value_t::array:
        tag('['), raw(j.size());
        for (const json& e : j) hashJson(e);
        break;
      case json::value_t::object:
        tag('{'), raw(j.size());
        for (auto it = j.begin(); it != j.end(); ++it) {
          text(it.key());
          hashJson(it.value());
        }
        break;
      default:
        tag('?');
        break;
    }
  }
  // Each value starts with a separator, so that [1],[2] and [1,2] differ.
  bool next() {
    tag(',');
    return count++ < Fingerprinter::kTextValues;
  }
  void add(json&& j) {
    const bool keep = next();
    hashJson(j);
    if (keep) first[size_t(count - 1)] = {std::move(j)};
  }
  void add(const Vec3& v) {
    const bool keep = next();
    raw(v.x), raw(v.y), raw(v.z);
    if (keep) first[size_t(count - 1)] = {json::array({v.x, v.y, v.z})};
  }
  void add(const Quat& q) {
    const bool keep = next();
    raw(q.x), raw(q.y), raw(q.z), raw(q.w);
    if (keep) first[size_t(count - 1)] = {json::array({q.x, q.y, q.z, q.w})};
  }
  void add(bool b) {
    const bool keep = next();
    tag(b ? 't' : 'f');
    if (keep) first[size_t(count - 1)] = {b};
  }
  // A field's value, hashed piece by piece; only the few kept as text are written as JSON.
  void add(const FieldInfo& f, const void* self, const Registry& reg);
  std::string value(const DumpContext& d) const {
    if (count <= Fingerprinter::kTextValues) {
      std::string t = "=[";
      for (int i = 0; i < count; ++i) {
        if (i) t += ',';
        appendText(t, first[size_t(i)].text(d));
      }
      if (t.size() <= Fingerprinter::kTextUpTo + 3) return t + "]";
    }
    return fmt::format("#{:016x}", hash);
  }
};

// Mixes a field's pieces into its group, each behind a tag of its kind, so that no two different
// values give the same stream.
class HashSink final : public ValueSink {
 public:
  HashSink(Group& g, const Registry& reg) : g_(g), reg_(reg) {}
  const Registry& registry() const override { return reg_; }
  bool withState() const override { return true; }  // as the dump shows records
  void integer(std::int64_t v) override { g_.tag('i'), g_.raw(v); }
  void real(double v) override { g_.tag('d'), g_.raw(v); }
  void flag(bool v) override { g_.tag(v ? 't' : 'f'); }
  void text(std::string_view v) override { g_.tag('s'), g_.raw(v.size()), g_.bytes(v.data(), v.size()); }
  void count(std::size_t n) override { g_.tag('['), g_.raw(n); }
  void object(const SceneObject* o) override {
    if (!o) return g_.tag('n');
    if (o->destroyed()) return gone();
    g_.tag('o');
    ref(*o);
  }
  void component(const Component* c) override {
    if (!c) return g_.tag('n');
    if (c->object().destroyed()) return gone();
    g_.tag('c');
    ref(c->object());
    text(c->typeName());
  }
  void asset(const Asset* a) override {
    if (!a) return g_.tag('n');
    g_.tag('a');
    text(a->assetPath());
  }
  void gone() override { g_.tag('g'); }
  void foreign(const char* what) override { g_.tag('?'), text(what); }

 private:
  // As the dump names it: its key, or the engine's id of an object made in code.
  void ref(const SceneObject& o) {
    if (o.key().empty())
      g_.tag('~'), g_.raw(o.id());
    else
      text(o.key());
  }
  Group& g_;
  const Registry& reg_;
};

void Group::add(const FieldInfo& f, const void* self, const Registry& reg) {
  const bool keep = next();
  HashSink sink(*this, reg);
  f.visit(self, sink);
  if (keep) first[size_t(count - 1)] = {json(), &f, self};
}

}  // namespace

// Looked up once, when a component type is first met, so its state writer has to be registered by
// then. `info` stays null for an unregistered type, and `state` means something only with a
// `writer`.
struct Fingerprinter::TypeGroups {
  const TypeInfo* info = nullptr;
  std::vector<size_t> fields;
  size_t enabled = 0, state = 0;
  const DumpStateWriter* writer = nullptr;
};

struct Fingerprinter::Groups {
  std::vector<std::pair<std::string, Group>> list;
  std::unordered_map<std::string, size_t> index;
  // By the type's own record, which costs no hashing of its name; a type met through two such
  // records (across a library's edge) has two entries, both right.
  std::unordered_map<const std::type_info*, TypeGroups> types;
  std::unordered_map<std::string, std::pair<size_t, size_t>> names;  // an object name's position, rotation
  std::vector<size_t> byName;  // the list in the order of the names, while it has not grown since

  size_t of(const std::string& name) {
    // list.size() is the place the new group is about to take; for a known name it is ignored and
    // the old place returned.
    auto [it, fresh] = index.try_emplace(name, list.size());
    if (fresh) list.emplace_back(name, Group{});
    return it->second;
  }
  Group& operator[](const std::string& name) { return list[of(name)].second; }
  Group& at(size_t i) { return list[i].second; }
};

Fingerprinter::Fingerprinter(const Registry& reg) : reg_(reg), groups_(std::make_unique<Groups>()) {}
// Defined here because the unique_ptr needs the complete Groups type to delete it.
Fingerprinter::~Fingerprinter() = default;

StateFingerprint Fingerprinter::take(const Engine& engine) {
  Groups& g = *groups_;
  for (auto& [name, group] : g.list) group.reset();
  const LiveRefs refs(reg_);
  g["scene"].add(json(engine.scene() ? engine.scene()->name() : ""));
  g["time"].add(json::array({engine.now(), engine.time().unscaledTime, engine.time().frame, engine.paused()}));
  Random draws = const_cast<Engine&>(engine).random();  // a copy: its next draw tells the generator's state
  g["random"].add(json(draws.next()));

  // By place, not by reference: naming new groups below may move the list.
  const size_t objectsAt = g.of("objects");
  for (const SceneObject* o : engine.allObjects()) {
    if (o->destroyed()) continue;
    Group& objects = g.at(objectsAt);
    objects.next();
    objects.raw(o->id()), objects.text(o->key()), objects.text(o->name), objects.text(o->tag);
    objects.raw(o->activeSelf()), objects.raw(o->activeInHierarchy()),
        objects.raw(o->parent() ? o->parent()->id() : 0u);
    auto [named, freshName] = g.names.try_emplace(o->name);
    if (freshName) named->second = {g.of("position of '" + o->name + "'"), g.of("rotation of '" + o->name + "'")};
    // Local: a child that moves with its parent changes nothing of its own.
    g.at(named->second.first).add(o->localPosition());
    g.at(named->second.second).add(o->localRotation());
    for (const auto& c : o->components()) {
      const Component& comp = *c;
      const std::type_info& type = typeid(comp);
      auto [it, fresh] = g.types.try_emplace(&type);
      TypeGroups& tg = it->second;
      if (fresh && (tg.info = reg_.find(type))) {
        for (const FieldInfo& f : tg.info->fields) tg.fields.push_back(g.of(tg.info->name + "." + f.name));
        tg.enabled = g.of(tg.info->name + ".enabled");
        if ((tg.writer = dumpStateWriter(type))) tg.state = g.of(tg.info->name + ".state");
      }
      const TypeInfo* t = tg.info;
      if (!t) continue;
      const void* self = t->componentSelf(c.get());
      for (size_t i = 0; i < t->fields.size(); ++i) g.at(tg.fields[i]).add(t->fields[i], self, reg_);
      g.at(tg.enabled).add(c->enabled());
      if (tg.writer) g.at(tg.state).add((*tg.writer)(comp));
    }
  }
  for (Asset* a : const_cast<Engine&>(engine).assets().all()) {
    if (!a->partOfPlay()) continue;
    const TypeInfo* t = reg_.find(std::type_index(typeid(*a)));
    if (!t) continue;
    Group& group = g["@" + a->assetPath()];
    const void* self = t->assetSelf(a);
    for (const FieldInfo& f : t->fields) group.add(f, self, reg_);
  }
  for (const auto& [name, write] : dumpSections()) g[name].add(write(engine));

  if (g.byName.size() != g.list.size()) {
    g.byName.resize(g.list.size());
    for (size_t i = 0; i < g.byName.size(); ++i) g.byName[i] = i;
    std::sort(g.byName.begin(), g.byName.end(), [&g](size_t a, size_t b) { return g.list[a].first < g.list[b].first; });
  }
  StateFingerprint out;
  out.reserve(g.list.size());
  for (const size_t i : g.byName)
    if (g.list[i].second.count > 0) out.emplace_back(g.list[i].first, g.list[i].second.value(refs));
  return out;
}

// `f` must be sorted by name. Looking for "b" among "a" and "c" lands on "c", which does not
// match, so the result is null. The pointer is into `f` and lasts as long as its entries do.
const std::string* groupValue(const StateFingerprint& f, const std::string& name) {
  auto it = std::lower_bound(f.begin(), f.end(), name, [](const auto& p, const std::string& n) { return p.first < n; });
  return it != f.end() && it->first == name ? &it->second : nullptr;
}

}  // namespace sf
