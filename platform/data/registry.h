#pragma once
// The type registry: every behaviour, data asset and plain record type is known here by its
// own description (describe.h): the fields designers set, its run-time state and the
// operations that buttons and events may call. The loader reads designer files through it
// and the state dump writes fields back through it.
//
// Index
//   load-time plumbing   DataError, Val, Resolver, ReadContext (substitution, references,
//                        assets, repeated objects, names added to enumerations, claims), dumps
//   operations           what handlers may call, bound operations
//   types                field limits, fields, types, enumerations, the Registry
//   codecs               how each kind of field is read and written back
//   builder              TypeBuilder: fields, state, operations, limits, bases
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "platform/data/field_values.h"
#include "platform/engine/asset.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/result.h"

namespace sf {

class Engine;
class Registry;
struct TypeInfo;
struct EnumInfo;

using json = nlohmann::json;

// ---------------------------------------------------------------- load-time plumbing

// Thrown while reading designer data; carries the one finished error line.
struct DataError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Scope;  // template instance the text was written in (loader.cpp)

// One value of a designer file: the JSON, where it sits, and the template scope it came from.
struct Val {
  const json* j = nullptr;
  std::string path;                  // JSON path, "$.objects[3].fields.price"
  const std::string* file = nullptr;  // file name as shown in errors
  const Scope* scope = nullptr;
  Val at(const std::string& key) const { return {&(*j)[key], path + "." + key, file, scope}; }
  Val at(size_t i) const { return {&(*j)[i], path + "[" + std::to_string(i) + "]", file, scope}; }
};

[[noreturn]] void failAt(const Val& v, const std::string& what);
// "#v[]" or "#v[]/Type": the objects of a repeated "v" in place of a list.
bool isGroupRef(const json& j);
// "string", "int", "number", "array", ... with a short view of the value.
std::string describeJson(const json& j);

// Finds scene objects and components by their file key while fields are applied.
class Resolver {
 public:
  virtual ~Resolver() = default;
  virtual SceneObject* object(const std::string& key) = 0;
  // Components of the object, in order (also those built but not yet attached).
  virtual const std::vector<Component*>& components(SceneObject* o) = 0;
};

// Compiles designer values: parameter substitution, references, asset loading.
class ReadContext {
 public:
  virtual ~ReadContext() = default;
  virtual const Registry& registry() const = 0;
  // Replaces "$param" by the placement's value (and "$$x" by the literal "$x").
  virtual Val subst(const Val& v) = 0;
  // Turns "#a.b" (as written in v's scope) into the object's full key and remembers to check
  // that the object (and, when `comp` is set, a matching component) exists.
  struct RefCheck {
    std::string typeName;  // component type named after '/', or ""
    bool (*accepts)(const TypeInfo&) = nullptr;  // null: any object will do
    std::string wanted;  // for messages
  };
  virtual std::string sceneRef(const Val& v, const std::string& localKey, RefCheck check) = 0;
  // Loads (once) the asset file at `path` and returns it (not yet in the engine's store).
  virtual Asset* asset(const Val& v, const std::string& path) = 0;
  // The asset written in place at `v` ({"type", "fields"}): made once for the same contents.
  virtual Asset* inlineAsset(const Val& v);
  // "#v[]" (or "#v[]/Type") in place of a list: every object of the repeated "v", in order.
  virtual Val group(const Val& v);
  // The value of a name that `e` does not have (yet): one the load's designer data may add to
  // it (a kind of goods of the goods table), known once the load has read everything. Fails
  // at `v` here, where nothing may add names.
  virtual std::shared_ptr<const std::int64_t> laterName(const Val& v, const EnumInfo& e, const std::string& name);
  // Claims `value` among the values of `space` that no two objects or assets may share
  // (save files); `owner` names the type for the error.
  virtual void claim(const Val& at, const std::string& space, const std::string& value, const std::string& owner);
};

template <class F>
using Setter = std::function<void(F&, Resolver&)>;
using ErasedSetter = std::function<void(void*, Resolver&)>;

// State dump: knows which objects, components and assets are alive, so that references to
// destroyed things are never followed.
class DumpContext {
 public:
  virtual ~DumpContext() = default;
  virtual const Registry& registry() const = 0;
  virtual json object(const SceneObject* o) const = 0;
  virtual json component(const Component* c) const = 0;
  virtual json asset(const Asset* a) const = 0;
  // A name designer data added to the enumeration `enumeration` for `value`, or null.
  virtual const std::string* addedName(const std::string& enumeration, std::int64_t value) const;
};
// Writes every reference as null: for the values of fresh objects, which refer to nothing.
const DumpContext& nullDumpContext();

// ---------------------------------------------------------------- operations

enum class ArgKind { none, integer, number, boolean, text, object };
using OpArg = std::variant<std::monostate, int, float, bool, std::string, SceneObject*>;
std::string argKindName(ArgKind k);

struct OpInfo {
  std::string name;
  ArgKind arg = ArgKind::none;  // what a handler passes (handlers bind operations of one argument at most)
  std::function<void(Component&, const OpArg&)> call;
  // Every argument in order, for callers from code and scripts (any number of them).
  std::vector<ArgKind> args;
  std::function<void(Component&, const std::vector<OpArg>&)> callWith;
};

// The callable a loaded handler holds; kept inspectable so the dump can write it back.
// A target destroyed since the binding makes the call do nothing.
struct BoundOp {
  Handle<Component> target;
  const OpInfo* op = nullptr;
  OpArg arg;  // a scene object argument is in argObject
  std::string targetRef;  // "#key/Type" as written
  json argJson;
  Handle<SceneObject> argObject;  // destroyed since the binding: the call gets null
  void operator()() const {
    Component* t = target;
    if (!t) return;
    if (op->arg == ArgKind::object)
      op->call(*t, OpArg(argObject.get()));
    else
      op->call(*t, arg);
  }
};

// ---------------------------------------------------------------- types

enum class TypeKind { component, asset, record };

// What a field's value means and may be, as its type's description says: the loader refuses a
// file's value outside it with the file and place, and the dump and the type listing show it.
// A list field whose rows add names to an enumeration: the row's `nameKey` names a value,
// its `valueKey` gives the number (a row of the goods table adds a kind of goods).
struct AddedNames {
  const EnumInfo* (*enumeration)(const Registry&) = nullptr;
  std::string nameKey, valueKey;
};

struct FieldLimits {
  std::string unit;                    // "seconds", "cash", "metres", "units", "save file", ...
  std::optional<double> min, max;      // a number, or each number of a list
  bool above = false;                  // more than min, not min itself
  std::optional<std::size_t> entries;  // a list holds at least this many
  bool unique = false;                 // no two objects or assets hold the same value (of this unit)

  bool any() const { return !unit.empty() || min || max || entries || unique; }
  // "seconds, > 0", "cash, 0 or more", "at least 5 entries", "save file, one owner each".
  std::string text() const;
};

struct FieldInfo {
  std::string name;
  const std::type_info* valueType = &typeid(void);  // the member's C++ type
  bool loadable = true;  // designer-set; false: run-time state, shown in the dump only
  bool required = false;
  FieldLimits limits;
  std::optional<AddedNames> addsNames;
  std::function<std::string(const Registry&)> typeName;  // "int", "array of float", ...
  std::function<ErasedSetter(const Val&, ReadContext&)> read;
  std::function<json(const void*, const DumpContext&)> write;
  // The value piece by piece (field_values.h), and read back from packed pieces (designer-set
  // fields only).
  std::function<void(const void*, ValueSink&)> visit;
  std::function<void(void*, PackedReader&)> unpack;
};

struct TypeInfo {
  std::string name;
  TypeKind kind = TypeKind::record;
  std::type_index type = typeid(void);
  std::vector<FieldInfo> fields;
  std::vector<OpInfo> ops;
  std::function<std::unique_ptr<Component>()> makeComponent;
  std::function<std::unique_ptr<Asset>()> makeAsset;
  std::function<void*(Component*)> componentSelf;  // the T* inside, as void*
  std::function<void*(Asset*)> assetSelf;
  void (*throwPointer)() = nullptr;  // throws a null T*; lets a T be matched against its bases
  // The value a field has in a new T, as the dump writes it (null for types made only in code).
  std::function<json(const FieldInfo&)> defaultValue;

  const FieldInfo* field(const std::string& n) const;
  const OpInfo* op(const std::string& n) const;
};

struct EnumInfo {
  std::string name;
  std::vector<std::pair<std::string, int64_t>> values;
  const int64_t* find(const std::string& n) const;
  const std::string* nameOf(int64_t v) const;
  std::string list() const;  // "box, sphere, ..."
};

// True when a T* can point at an object of the registered type `t` (t is T or derives from it).
template <class T>
bool typeIs(const TypeInfo& t) {
  if (!t.throwPointer) return false;
  try {
    t.throwPointer();
  } catch (T*) {
    return true;
  } catch (...) {
    return false;
  }
  return false;
}

class Registry {
 public:
  // Knows the engine's own component types (Collider) from the start.
  Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // The registry of every type linked into the program: each carries SF_REGISTER_TYPE in its
  // own .cpp file, and executables link the layer libraries whole (see CMakeLists.txt).
  static Registry& global();
  // Adds every linked type, as global() has them.
  void addLinked();
  // Called by SF_REGISTER_TYPE while the program starts.
  static bool link(void (*add)(Registry&));

  // Adds T (a component or asset, or a record described with SF_RECORD) with its
  // description, and what that needs: enumerations, records of its fields, its bases. Adding a
  // type again changes nothing.
  template <class T>
  const TypeInfo& add();

  const TypeInfo* find(const std::string& name) const;
  const TypeInfo* find(std::type_index t) const;
  const EnumInfo* findEnum(std::type_index t) const;
  std::vector<const TypeInfo*> types() const;
  // A summary of every type's name, fields (names, C++ types, designer-set or not) and every
  // enumeration's values: what packed values (field_values.h) depend on.
  uint64_t signature() const;

  // Binds an operation from code the way a designer file would.
  Result<std::function<void()>> bind(Component& target, const std::string& op, const OpArg& arg) const;

 private:
  template <class T>
  friend class TypeBuilder;
  TypeInfo& insert(const std::string& name, std::type_index t, TypeKind kind);
  template <class T>
  void applyDescription(TypeBuilder<T>& b);
  // Registers the enumerations and records a field of type F holds.
  template <class F>
  void addHeld();
  template <class E>
  void addEnum();
  // The description of a base type, whether or not the base is a registered type itself.
  template <class B>
  const TypeInfo& baseInfo();

  std::map<std::string, std::unique_ptr<TypeInfo>> byName_;
  std::unordered_map<std::type_index, TypeInfo*> byType_;
  std::unordered_map<std::type_index, std::unique_ptr<EnumInfo>> enums_;
  std::unordered_map<std::type_index, std::unique_ptr<TypeInfo>> bases_;  // bases that are no type of their own
  std::size_t linked_ = 0;  // linked types added so far
};

// In a type's own .cpp file: SF_REGISTER_TYPE(ObjectTween); puts the type into
// Registry::global() (and every registry that adds the linked types).
#define SF_REGISTER_TYPE(T) SF_REGISTER_TYPE_AT_(T, __COUNTER__)
#define SF_REGISTER_TYPE_AT_(T, n) SF_REGISTER_TYPE_AT2_(T, n)
#define SF_REGISTER_TYPE_AT2_(T, n) \
  [[maybe_unused]] static const bool sfLinkedType##n = ::sf::Registry::link([](::sf::Registry& r) { r.add<T>(); })

// ---------------------------------------------------------------- codecs

// Plain records (nested by value) are the general case: a JSON object of the record's
// registered fields. Values, arrays, enums and references are specialisations below.
template <class F, class = void>
struct Codec {
  static_assert(DescribedRecord<F>, "no codec for this field type (records are described with SF_RECORD)");
  static std::string name(const Registry& reg);
  static Setter<F> read(const Val& v, ReadContext& ctx);
  static json write(const F& f, const DumpContext& d);
  static void visit(const F& f, ValueSink& s);
  static void unpack(F& f, PackedReader& in);
};

const EnumInfo& requireEnum(const ReadContext& ctx, std::type_index t, const Val& v);
// A packed value of the enumeration `t`, refused unless the enumeration names it.
int64_t checkedEnumValue(PackedReader& in, std::type_index t);
const TypeInfo& requireRecord(const Registry& reg, std::type_index t, const char* cppName);

int readInt(const Val& v);
float readFloat(const Val& v);
double readDouble(const Val& v);
bool readBool(const Val& v);
const std::string& readString(const Val& v);
Vec3 readVec3(const Val& v);
Vec4 readColour(const Val& v);
json vecJson(const float* p, int n);

template <>
struct Codec<int> {
  static std::string name(const Registry&) { return "int"; }
  static Setter<int> read(const Val& v, ReadContext&) {
    int x = readInt(v);
    return [x](int& f, Resolver&) { f = x; };
  }
  static json write(const int& f, const DumpContext&) { return f; }
  static void visit(const int& f, ValueSink& s) { s.integer(f); }
  static void unpack(int& f, PackedReader& in) { f = in.int32(); }
};

template <>
struct Codec<float> {
  static std::string name(const Registry&) { return "float"; }
  static Setter<float> read(const Val& v, ReadContext&) {
    float x = readFloat(v);
    return [x](float& f, Resolver&) { f = x; };
  }
  static json write(const float& f, const DumpContext&) { return f; }
  static void visit(const float& f, ValueSink& s) { s.real(f); }
  static void unpack(float& f, PackedReader& in) { f = in.real32(); }
};

template <>
struct Codec<double> {
  static std::string name(const Registry&) { return "float"; }
  static Setter<double> read(const Val& v, ReadContext&) {
    double x = readDouble(v);
    return [x](double& f, Resolver&) { f = x; };
  }
  static json write(const double& f, const DumpContext&) { return f; }
  static void visit(const double& f, ValueSink& s) { s.real(f); }
  static void unpack(double& f, PackedReader& in) { f = in.real(); }
};

template <>
struct Codec<bool> {
  static std::string name(const Registry&) { return "bool"; }
  static Setter<bool> read(const Val& v, ReadContext&) {
    bool x = readBool(v);
    return [x](bool& f, Resolver&) { f = x; };
  }
  static json write(const bool& f, const DumpContext&) { return f; }
  static void visit(const bool& f, ValueSink& s) { s.flag(f); }
  static void unpack(bool& f, PackedReader& in) { f = in.flag(); }
};

template <>
struct Codec<std::string> {
  static std::string name(const Registry&) { return "string"; }
  static Setter<std::string> read(const Val& v, ReadContext&) {
    std::string x = readString(v);
    return [x](std::string& f, Resolver&) { f = x; };
  }
  static json write(const std::string& f, const DumpContext&) { return f; }
  static void visit(const std::string& f, ValueSink& s) { s.text(f); }
  static void unpack(std::string& f, PackedReader& in) { f = in.textView(); }
};

template <>
struct Codec<Vec3> {
  static std::string name(const Registry&) { return "Vec3"; }
  static Setter<Vec3> read(const Val& v, ReadContext&) {
    Vec3 x = readVec3(v);
    return [x](Vec3& f, Resolver&) { f = x; };
  }
  static json write(const Vec3& f, const DumpContext&) { return vecJson(&f.x, 3); }
  static void visit(const Vec3& f, ValueSink& s) { s.real(f.x), s.real(f.y), s.real(f.z); }
  static void unpack(Vec3& f, PackedReader& in) { f.x = in.real32(), f.y = in.real32(), f.z = in.real32(); }
};

// Colours: [r, g, b], [r, g, b, a] in 0..1, or "#rrggbb" / "#rrggbbaa".
template <>
struct Codec<Vec4> {
  static std::string name(const Registry&) { return "colour"; }
  static Setter<Vec4> read(const Val& v, ReadContext&) {
    Vec4 x = readColour(v);
    return [x](Vec4& f, Resolver&) { f = x; };
  }
  static json write(const Vec4& f, const DumpContext&) { return vecJson(&f.x, 4); }
  static void visit(const Vec4& f, ValueSink& s) { s.real(f.x), s.real(f.y), s.real(f.z), s.real(f.w); }
  static void unpack(Vec4& f, PackedReader& in) {
    f.x = in.real32(), f.y = in.real32(), f.z = in.real32(), f.w = in.real32();
  }
};

template <class E>
struct Codec<E, std::enable_if_t<std::is_enum_v<E>>> {
  static std::string name(const Registry&) { return "enumeration"; }
  static Setter<E> read(const Val& v, ReadContext& ctx) {
    const EnumInfo& e = requireEnum(ctx, typeid(E), v);
    if (!v.j->is_string()) failAt(v, "expected " + e.name + " name, got " + describeJson(*v.j));
    const std::string& name = v.j->template get_ref<const std::string&>();
    if (const int64_t* x = e.find(name)) {
      E val = static_cast<E>(*x);
      return [val](E& f, Resolver&) { f = val; };
    }
    // Not among the code's names: one the designer data may add (checked once it is all read).
    std::shared_ptr<const int64_t> later = ctx.laterName(v, e, name);
    return [later](E& f, Resolver&) { f = static_cast<E>(*later); };
  }
  static json write(const E& f, const DumpContext& d) {
    const EnumInfo* e = d.registry().findEnum(typeid(E));
    const int64_t n = static_cast<int64_t>(f);
    if (e) {
      if (const std::string* s = e->nameOf(n)) return *s;
      if (const std::string* s = d.addedName(e->name, n)) return *s;
    }
    return n;
  }
  static void visit(const E& f, ValueSink& s) { s.integer(static_cast<int64_t>(f)); }
  static void unpack(E& f, PackedReader& in) { f = static_cast<E>(checkedEnumValue(in, typeid(E))); }
};

template <class X>
struct Codec<std::vector<X>> {
  static std::string name(const Registry& reg) { return "array of " + Codec<X>::name(reg); }
  static Setter<std::vector<X>> read(const Val& given, ReadContext& ctx) {
    const Val v = isGroupRef(*given.j) ? ctx.group(given) : given;
    if (!v.j->is_array()) failAt(v, "expected " + name(ctx.registry()) + ", got " + describeJson(*v.j));
    std::vector<Setter<X>> items;
    items.reserve(v.j->size());
    for (size_t i = 0; i < v.j->size(); ++i) items.push_back(Codec<X>::read(ctx.subst(v.at(i)), ctx));
    return [items = std::move(items)](std::vector<X>& f, Resolver& r) {
      f.clear();
      f.resize(items.size());
      for (size_t i = 0; i < items.size(); ++i) items[i](f[i], r);
    };
  }
  static json write(const std::vector<X>& f, const DumpContext& d) {
    json out = json::array();
    for (const auto& x : f) out.push_back(Codec<X>::write(x, d));
    return out;
  }
  static void visit(const std::vector<X>& f, ValueSink& s) {
    s.count(f.size());
    for (const auto& x : f) Codec<X>::visit(x, s);
  }
  // Elements stay where they are once read: references into them are set later.
  static void unpack(std::vector<X>& f, PackedReader& in) {
    f.clear();
    f.resize(in.count());
    for (auto& x : f) Codec<X>::unpack(x, in);
  }
};

// [x, y]: widget sizes and pivots.
template <>
struct Codec<Vec2> {
  static std::string name(const Registry&) { return "Vec2"; }
  static Setter<Vec2> read(const Val& v, ReadContext&) {
    if (!v.j->is_array() || v.j->size() != 2) failAt(v, "expected Vec2 [x, y], got " + describeJson(*v.j));
    const Vec2 x{readFloat(v.at(size_t(0))), readFloat(v.at(size_t(1)))};
    return [x](Vec2& f, Resolver&) { f = x; };
  }
  static json write(const Vec2& f, const DumpContext&) { return vecJson(&f.x, 2); }
  static void visit(const Vec2& f, ValueSink& s) { s.real(f.x), s.real(f.y); }
  static void unpack(Vec2& f, PackedReader& in) { f.x = in.real32(), f.y = in.real32(); }
};

// bool arrays: std::vector<bool> hands out proxies, not references.
template <>
struct Codec<std::vector<bool>> {
  static std::string name(const Registry&) { return "array of bool"; }
  static Setter<std::vector<bool>> read(const Val& v, ReadContext& ctx) {
    if (!v.j->is_array()) failAt(v, "expected " + name(ctx.registry()) + ", got " + describeJson(*v.j));
    std::vector<bool> items;
    for (size_t i = 0; i < v.j->size(); ++i) items.push_back(readBool(ctx.subst(v.at(i))));
    return [items = std::move(items)](std::vector<bool>& f, Resolver&) { f = items; };
  }
  static json write(const std::vector<bool>& f, const DumpContext&) {
    json out = json::array();
    for (bool b : f) out.push_back(b);
    return out;
  }
  static void visit(const std::vector<bool>& f, ValueSink& s) {
    s.count(f.size());
    for (bool b : f) s.flag(b);
  }
  static void unpack(std::vector<bool>& f, PackedReader& in) {
    f.assign(in.count(), false);
    for (size_t i = 0; i < f.size(); ++i) f[i] = in.flag();
  }
};

// A value that may be absent (a null array or string of a saved record): null or the value.
template <class X>
struct Codec<std::optional<X>> {
  static std::string name(const Registry& reg) { return Codec<X>::name(reg) + " or null"; }
  static Setter<std::optional<X>> read(const Val& v, ReadContext& ctx) {
    if (v.j->is_null()) return [](std::optional<X>& f, Resolver&) { f.reset(); };
    Setter<X> inner = Codec<X>::read(v, ctx);
    return [inner = std::move(inner)](std::optional<X>& f, Resolver& r) {
      f.emplace();
      inner(*f, r);
    };
  }
  static json write(const std::optional<X>& f, const DumpContext& d) {
    return f ? Codec<X>::write(*f, d) : json(nullptr);
  }
  static void visit(const std::optional<X>& f, ValueSink& s) {
    s.flag(f.has_value());
    if (f) Codec<X>::visit(*f, s);
  }
  static void unpack(std::optional<X>& f, PackedReader& in) {
    if (!in.flag()) return f.reset();
    Codec<X>::unpack(f.emplace(), in);
  }
};

// A record held by reference (saved records may share one): null or the record.
template <class X>
struct Codec<std::shared_ptr<X>> {
  static std::string name(const Registry& reg) { return Codec<X>::name(reg) + " or null"; }
  static Setter<std::shared_ptr<X>> read(const Val& v, ReadContext& ctx) {
    if (v.j->is_null()) return [](std::shared_ptr<X>& f, Resolver&) { f.reset(); };
    Setter<X> inner = Codec<X>::read(v, ctx);
    return [inner = std::move(inner)](std::shared_ptr<X>& f, Resolver& r) {
      f = std::make_shared<X>();
      inner(*f, r);
    };
  }
  static json write(const std::shared_ptr<X>& f, const DumpContext& d) {
    return f ? Codec<X>::write(*f, d) : json(nullptr);
  }
  static void visit(const std::shared_ptr<X>& f, ValueSink& s) {
    s.flag(f != nullptr);
    if (f) Codec<X>::visit(*f, s);
  }
  static void unpack(std::shared_ptr<X>& f, PackedReader& in) {
    if (!in.flag()) return f.reset();
    f = std::make_shared<X>();
    Codec<X>::unpack(*f, in);
  }
};

// "#key": a scene object (anchors are objects used for their transform).
template <>
struct Codec<SceneObject*> {
  static std::string name(const Registry&) { return "reference to a scene object"; }
  static Setter<SceneObject*> read(const Val& v, ReadContext& ctx);
  static json write(SceneObject* const& f, const DumpContext& d) { return d.object(f); }
  static void visit(SceneObject* const& f, ValueSink& s) { s.object(f); }
  static void unpack(SceneObject*& f, PackedReader& in) {
    in.object([&f](SceneObject* o) { f = o; });
  }
};

std::string parseComponentRef(const Val& v, std::string* typeName);
std::string parseAssetRef(const Val& v);

// "@path/to/file.json": a data asset; "#key" or "#key/Type": a component of that type.
template <class T>
struct Codec<T*, std::enable_if_t<!std::is_same_v<T, SceneObject>>> {
  static_assert(std::is_polymorphic_v<T>, "references need a polymorphic type");
  static constexpr bool kAsset = std::is_base_of_v<Asset, T>;
  static std::string wanted() {
    if constexpr (requires { T::kTypeName; }) return T::kTypeName;
    return kAsset ? "asset" : "component";
  }
  static std::string name(const Registry&) { return "reference to " + wanted(); }
  static Setter<T*> read(const Val& v, ReadContext& ctx) {
    if (v.j->is_null()) return [](T*& f, Resolver&) { f = nullptr; };
    if constexpr (kAsset) {
      Asset* a = v.j->is_object() ? ctx.inlineAsset(v) : ctx.asset(v, parseAssetRef(v));
      T* t = dynamic_cast<T*>(a);
      if (!t) failAt(v, "expected " + name(ctx.registry()) + ", got " + a->typeName() + " asset");
      return [t](T*& f, Resolver&) { f = t; };
    } else {
      std::string typeName;
      std::string local = parseComponentRef(v, &typeName);
      std::string key = ctx.sceneRef(v, local, {typeName, &typeIs<T>, wanted()});
      return [key, typeName](T*& f, Resolver& r) {
        f = nullptr;
        SceneObject* o = r.object(key);
        if (!o) return;
        for (Component* c : r.components(o)) {
          if (!typeName.empty() && typeName != c->typeName()) continue;
          if (T* t = dynamic_cast<T*>(c)) {
            f = t;
            return;
          }
        }
      };
    }
  }
  static json write(T* const& f, const DumpContext& d) {
    if constexpr (kAsset)
      return d.asset(f);
    else
      return d.component(dynamic_cast<const Component*>(f));
  }
  static void visit(T* const& f, ValueSink& s) {
    if constexpr (kAsset)
      s.asset(f);
    else
      s.component(dynamic_cast<const Component*>(f));
  }
  static void unpack(T*& f, PackedReader& in) {
    if constexpr (kAsset) {
      Asset* a = in.asset();
      f = dynamic_cast<T*>(a);
      if (a && !f) throw PackError(std::string("asset ") + a->typeName() + " is not a " + wanted());
    } else {
      in.component([&f](Component* c) { f = dynamic_cast<T*>(c); });
    }
  }
};

// A checked reference: written and read exactly as the plain pointer it wraps.
template <class T>
struct Codec<Handle<T>> {
  static std::string name(const Registry& reg) { return Codec<T*>::name(reg); }
  static Setter<Handle<T>> read(const Val& v, ReadContext& ctx) {
    Setter<T*> inner = Codec<T*>::read(v, ctx);
    return [inner = std::move(inner)](Handle<T>& f, Resolver& r) {
      T* p = nullptr;
      inner(p, r);
      f = p;
    };
  }
  static json write(const Handle<T>& f, const DumpContext& d) {
    if (f.expired()) return "<gone>";  // as the dump shows a reference to something destroyed
    T* p = f.get();
    return Codec<T*>::write(p, d);
  }
  static void visit(const Handle<T>& f, ValueSink& s) {
    if (f.expired()) return s.gone();
    T* p = f.get();
    Codec<T*>::visit(p, s);
  }
  static void unpack(Handle<T>& f, PackedReader& in) {
    if constexpr (std::is_same_v<T, SceneObject>)
      in.object([&f](SceneObject* o) { f = o; });
    else
      in.component([&f](Component* c) { f = dynamic_cast<T*>(c); });
  }
};

// A click or event handler: {"target": "#key/Type", "op": "name", "arg": value}.
template <>
struct Codec<std::function<void()>> {
  static std::string name(const Registry&) { return "handler"; }
  static Setter<std::function<void()>> read(const Val& v, ReadContext& ctx);
  static json write(const std::function<void()>& f, const DumpContext& d);
  static void visit(const std::function<void()>& f, ValueSink& s);
  static void unpack(std::function<void()>& f, PackedReader& in);
};

// A value-changed handler (a slider's): {"target": "#key/Type", "op": "name"} with no "arg"
// calls an operation that takes a float with the value handed over at call time; any other
// handler is read as a click handler and called without the value.
template <>
struct Codec<std::function<void(float)>> {
  static std::string name(const Registry&) { return "value handler"; }
  static Setter<std::function<void(float)>> read(const Val& v, ReadContext& ctx);
  static json write(const std::function<void(float)>& f, const DumpContext& d);
  static void visit(const std::function<void(float)>& f, ValueSink& s);
  static void unpack(std::function<void(float)>& f, PackedReader& in);
};

// A bound operation piece by piece, and read back: whole once `done` is called, after its
// references are set (value handlers hold one too).
void visitBoundOp(const BoundOp& b, ValueSink& s);
void unpackBoundOp(PackedReader& in, std::function<void(const BoundOp&)> done);

// The component a handler read from designer data calls, or null (a handler set in code, or
// one on a scene object's own operation).
const Component* handlerOwner(const std::function<void()>& f);
const Component* handlerOwner(const std::function<void(float)>& f);

// The designer's handlers of an event, as an array of handlers. A handler bound to a
// component's operation ends with that component.
template <class... A>
struct Codec<Event<A...>> {
  using Fn = std::function<void(A...)>;
  static std::string name(const Registry& reg) { return Codec<std::vector<Fn>>::name(reg); }
  static Setter<Event<A...>> read(const Val& v, ReadContext& ctx) {
    Setter<std::vector<Fn>> items = Codec<std::vector<Fn>>::read(v, ctx);
    return [items = std::move(items)](Event<A...>& f, Resolver& r) {
      std::vector<Fn> fns;
      items(fns, r);
      f.clear();
      for (Fn& fn : fns) {
        if (!fn) continue;
        if (const Component* owner = handlerOwner(fn))
          f.add(*owner, std::move(fn));
        else
          f.add(std::move(fn));
      }
    };
  }
  static json write(const Event<A...>& f, const DumpContext& d) {
    json out = json::array();
    f.forEach([&](const Fn& fn) { out.push_back(Codec<Fn>::write(fn, d)); });
    return out;
  }
  static void visit(const Event<A...>& f, ValueSink& s) {
    s.count(f.size());
    f.forEach([&](const Fn& fn) { Codec<Fn>::visit(fn, s); });
  }
  // The handlers are whole once their references are set.
  static void unpack(Event<A...>& f, PackedReader& in) {
    auto fns = std::make_shared<std::vector<Fn>>(in.count());
    for (Fn& fn : *fns) Codec<Fn>::unpack(fn, in);
    in.later([&f, fns] {
      f.clear();
      for (Fn& fn : *fns) {
        if (!fn) continue;
        if (const Component* owner = handlerOwner(fn))
          f.add(*owner, std::move(fn));
        else
          f.add(std::move(fn));
      }
    });
  }
};

// A type as `shopfloor --describe` lists it: its kind, then each field with what it holds, its
// unit and limits, designer-set fields first, then its run-time state and its operations.
std::string describeType(const TypeInfo& t, const Registry& reg);

// Reads the fields of a JSON object into setters for a registered type ("unknown field" etc.),
// each value checked against its field's limits.
std::vector<ErasedSetter> readFields(const TypeInfo& t, const Val& obj, ReadContext& ctx);
ErasedSetter readField(const TypeInfo& t, const std::string& name, const Val& v, ReadContext& ctx);
// Once every part of a thing is read (a component's fields come from its template and the
// placements around it): fails at `where` on a required field none gave, and on a field left
// at a code default that its limits refuse (a level table with too few entries).
void checkComplete(const TypeInfo& t, const std::vector<std::string>& given, const Val& where);
// The names of the fields a JSON object of fields gives (notes left out).
void givenFields(const TypeInfo& t, const Val& obj, std::vector<std::string>& out);

template <class F, class E>
std::string Codec<F, E>::name(const Registry& reg) {
  const TypeInfo* t = reg.find(typeid(F));
  return t ? t->name : "record";
}

template <class F, class E>
json Codec<F, E>::write(const F& f, const DumpContext& d) {
  const TypeInfo* t = d.registry().find(typeid(F));
  if (!t) return nullptr;
  json out = json::object();
  for (const FieldInfo& fi : t->fields) out[fi.name] = fi.write(&f, d);
  return out;
}

template <class F, class E>
void Codec<F, E>::visit(const F& f, ValueSink& s) {
  const TypeInfo* t = s.registry().find(typeid(F));
  if (!t) return s.foreign("a record of no registered type");
  size_t n = 0;
  for (const FieldInfo& fi : t->fields) n += fi.loadable || s.withState();
  s.count(n);
  for (const FieldInfo& fi : t->fields)
    if (fi.loadable || s.withState()) fi.visit(&f, s);
}

template <class F, class E>
void Codec<F, E>::unpack(F& f, PackedReader& in) {
  const TypeInfo& t = requireRecord(in.registry(), typeid(F), typeid(F).name());
  size_t n = 0;
  for (const FieldInfo& fi : t.fields) n += fi.loadable;
  if (in.count(0) != n) throw PackError(t.name + " was packed with another number of fields");
  for (const FieldInfo& fi : t.fields)
    if (fi.loadable) fi.unpack(&f, in);
}

template <class F, class E>
Setter<F> Codec<F, E>::read(const Val& v, ReadContext& ctx) {
  using T = F;
  const TypeInfo& t = requireRecord(ctx.registry(), typeid(T), typeid(T).name());
  if (!v.j->is_object()) failAt(v, "expected " + t.name + " record, got " + describeJson(*v.j));
  auto fields = readFields(t, v, ctx);
  std::vector<std::string> given;
  givenFields(t, v, given);
  checkComplete(t, given, v);
  return [fields = std::move(fields)](T& f, Resolver& r) {
    for (auto& s : fields) s(&f, r);
  };
}

// ---------------------------------------------------------------- builder

template <class A>
constexpr ArgKind argKindOf() {
  using D = std::decay_t<A>;
  if constexpr (std::is_same_v<D, int>) return ArgKind::integer;
  else if constexpr (std::is_same_v<D, float>) return ArgKind::number;
  else if constexpr (std::is_same_v<D, bool>) return ArgKind::boolean;
  else if constexpr (std::is_same_v<D, std::string>) return ArgKind::text;
  else if constexpr (std::is_same_v<D, SceneObject*>) return ArgKind::object;
  else static_assert(sizeof(A) == 0, "operation arguments are int, float, bool, string or SceneObject*");
}

// A described reference to a scene object or a component is a Handle<T>, so that it reads as
// empty once its target is destroyed; only assets, which live for the whole run, are plain
// pointers.
template <class M>
inline constexpr bool kPlainSceneReference = false;
template <class U>
inline constexpr bool kPlainSceneReference<U*> = !std::is_base_of_v<Asset, U>;

// What a type's description says about it, member by member:
//   t.fields(SF_MEMBERS(kind, duration, ease))   designer-set
//    .state(SF_MEMBERS(elapsed))                 run-time state, shown in the dump only
//    .ops(SF_MEMBERS(play, stop));               operations handlers may call
template <class T>
class TypeBuilder {
 public:
  template <class... P>
  TypeBuilder& fields(Named<P>... m) {
    (field(m.name, m.member, true), ...);
    return *this;
  }
  template <class... P>
  TypeBuilder& state(Named<P>... m) {
    (field(m.name, m.member, false), ...);
    return *this;
  }
  template <class... P>
  TypeBuilder& ops(Named<P>... m) {
    (op(m.name, m.member), ...);
    return *this;
  }
  // The modifiers below apply to the field added last, or to the one field() names:
  //   t.fields(SF_MEMBERS(pickTime, price)).field(SF_MEMBER(pickTime)).unit("seconds").above(0);
  template <class P>
  TypeBuilder& field(Named<P> m) {
    for (size_t i = 0; i < t_.fields.size(); ++i)
      if (t_.fields[i].name == m.name) {
        current_ = i;
        return *this;
      }
    throw std::logic_error(t_.name + ": field '" + m.name + "' is given limits before it is described");
  }
  // The field must be given in every file.
  TypeBuilder& required() { return modify([](FieldInfo& f) { f.required = true; }); }
  TypeBuilder& unit(const char* u) { return modify([u](FieldInfo& f) { f.limits.unit = u; }); }
  // A number (or each number of a list) from lo to hi, at least lo, at most hi, more than lo.
  TypeBuilder& range(double lo, double hi) {
    return modify([=](FieldInfo& f) {
      f.limits.min = lo;
      f.limits.max = hi;
    });
  }
  TypeBuilder& min(double lo) { return modify([=](FieldInfo& f) { f.limits.min = lo; }); }
  TypeBuilder& max(double hi) { return modify([=](FieldInfo& f) { f.limits.max = hi; }); }
  TypeBuilder& above(double lo) {
    return modify([=](FieldInfo& f) {
      f.limits.min = lo;
      f.limits.above = true;
    });
  }
  // A list of at least n entries (a level table has one for every level).
  TypeBuilder& entries(std::size_t n) { return modify([=](FieldInfo& f) { f.limits.entries = n; }); }
  // No two objects or assets of a run hold the same value among the fields of this unit.
  TypeBuilder& unique() { return modify([](FieldInfo& f) { f.limits.unique = true; }); }
  // A list of rows each of which adds a name to the enumeration E: the row's `nameKey` member
  // is the name, its `valueKey` member the value (shipped names keep theirs).
  template <class E>
  TypeBuilder& addsNamesTo(const char* nameKey, const char* valueKey) {
    registry_.template addEnum<E>();
    return modify([=](FieldInfo& f) {
      f.addsNames = AddedNames{[](const Registry& r) { return r.findEnum(typeid(E)); }, nameKey, valueKey};
    });
  }
  // Fields and operations of a base type, described by the base (whether or not it is a
  // registered type of its own).
  template <class B>
  TypeBuilder& base() {
    static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>);
    const TypeInfo& b = registry_.template baseInfo<B>();
    for (const FieldInfo& f : b.fields) {
      FieldInfo fi = f;
      if (f.read)
        fi.read = [rd = f.read](const Val& v, ReadContext& ctx) -> ErasedSetter {
          ErasedSetter s = rd(v, ctx);
          return [s = std::move(s)](void* self, Resolver& r) { s(static_cast<B*>(static_cast<T*>(self)), r); };
        };
      fi.write = [wr = f.write](const void* self, const DumpContext& d) {
        return wr(static_cast<const B*>(static_cast<const T*>(self)), d);
      };
      fi.visit = [v = f.visit](const void* self, ValueSink& s) { v(static_cast<const B*>(static_cast<const T*>(self)), s); };
      if (f.unpack)
        fi.unpack = [u = f.unpack](void* self, PackedReader& in) { u(static_cast<B*>(static_cast<T*>(self)), in); };
      t_.fields.push_back(std::move(fi));
      current_ = t_.fields.size() - 1;
    }
    for (const OpInfo& o : b.ops) t_.ops.push_back(o);
    return *this;
  }
  // An operation named by hand, for a member function that is overloaded:
  // op("play", static_cast<void (Self::*)(int)>(&Self::play)).
  template <class C, class R>
  TypeBuilder& op(const char* name, R (C::*fn)()) {
    static_assert(std::is_base_of_v<C, T>);
    addOp(name, ArgKind::none, [fn](T& self, const OpArg&) { (self.*fn)(); });
    return *this;
  }
  template <class C, class R, class A>
  TypeBuilder& op(const char* name, R (C::*fn)(A)) {
    static_assert(std::is_base_of_v<C, T>);
    using D = std::decay_t<A>;
    addOp(name, argKindOf<A>(), [fn](T& self, const OpArg& a) { (self.*fn)(std::get<D>(a)); });
    return *this;
  }
  // Several arguments: callable from code and scripts (OpInfo::callWith), not from handlers.
  template <class C, class R, class A1, class A2, class... As>
  TypeBuilder& op(const std::string& name, R (C::*fn)(A1, A2, As...)) {
    static_assert(std::is_base_of_v<C, T>);
    OpInfo o;
    o.name = name;
    o.args = {argKindOf<A1>(), argKindOf<A2>(), argKindOf<As>()...};
    o.call = [](Component&, const OpArg&) {};  // handlers refuse such operations when read
    o.callWith = [fn](Component& c, const std::vector<OpArg>& a) {
      T* t = dynamic_cast<T*>(&c);
      if (!t || a.size() != 2 + sizeof...(As)) return;
      using Args = std::tuple<std::decay_t<A1>, std::decay_t<A2>, std::decay_t<As>...>;
      [&]<size_t... I>(std::index_sequence<I...>) {
        (t->*fn)(std::get<std::tuple_element_t<I, Args>>(a[I])...);
      }(std::index_sequence_for<A1, A2, As...>{});
    };
    t_.ops.push_back(std::move(o));
    return *this;
  }

 private:
  friend class Registry;
  TypeBuilder(TypeInfo& t, Registry& r) : t_(t), registry_(r) {}

  template <class C, class F>
  void field(const char* name, F C::*member, bool designer) {
    static_assert(std::is_base_of_v<C, T>);
    static_assert(!std::is_member_function_pointer_v<F C::*>, "functions are ops(), not fields");
    static_assert(!kPlainSceneReference<InnermostOf<F>>,
                  "a reference to a scene object or component is a Handle<T> (plain pointers are for assets)");
    registry_.template addHeld<F>();
    FieldInfo fi;
    fi.name = name;
    fi.valueType = &typeid(F);
    fi.loadable = designer;
    fi.typeName = [](const Registry& reg) {
      std::string n = Codec<F>::name(reg);
      if constexpr (std::is_enum_v<InnermostOf<F>>)
        if (const EnumInfo* e = reg.findEnum(typeid(InnermostOf<F>))) n += " " + e->name + " (" + e->list() + ")";
      return n;
    };
    if (designer)
      fi.read = [member](const Val& v, ReadContext& ctx) -> ErasedSetter {
        Setter<F> s = Codec<F>::read(v, ctx);
        return [member, s = std::move(s)](void* self, Resolver& r) { s(static_cast<T*>(self)->*member, r); };
      };
    fi.write = [member](const void* self, const DumpContext& d) {
      return Codec<F>::write(static_cast<const T*>(self)->*member, d);
    };
    fi.visit = [member](const void* self, ValueSink& s) { Codec<F>::visit(static_cast<const T*>(self)->*member, s); };
    if (designer)
      fi.unpack = [member](void* self, PackedReader& in) { Codec<F>::unpack(static_cast<T*>(self)->*member, in); };
    t_.fields.push_back(std::move(fi));
    current_ = t_.fields.size() - 1;
  }
  template <class F>
  TypeBuilder& modify(F&& change) {
    if (current_ >= t_.fields.size()) throw std::logic_error(t_.name + ": a field limit comes before any field");
    change(t_.fields[current_]);
    return *this;
  }
  void addOp(const char* name, ArgKind k, std::function<void(T&, const OpArg&)> f) {
    OpInfo o;
    o.name = name;
    o.arg = k;
    o.call = [f = std::move(f)](Component& c, const OpArg& a) {
      if (T* t = dynamic_cast<T*>(&c)) f(*t, a);
    };
    if (k != ArgKind::none) o.args = {k};
    o.callWith = [call = o.call](Component& c, const std::vector<OpArg>& a) { call(c, a.empty() ? OpArg{} : a[0]); };
    t_.ops.push_back(std::move(o));
  }

  TypeInfo& t_;
  Registry& registry_;
  size_t current_ = size_t(-1);  // the field the modifiers apply to
};

namespace detail {
template <class F>
struct DescribedAs {};
template <class B>
struct DescribedAs<void (*)(TypeBuilder<B>&)> {
  using type = B;
};
}  // namespace detail

template <class T>
void Registry::applyDescription(TypeBuilder<T>& b) {
  if constexpr (requires { T::describe(std::declval<TypeBuilder<T>&>()); })
    T::describe(b);
  else if constexpr (requires { &T::describe; })
    // A type without a description of its own has its base's.
    b.template base<typename detail::DescribedAs<decltype(&T::describe)>::type>();
}

template <class T>
const TypeInfo& Registry::add() {
  if (const TypeInfo* known = find(typeid(T))) return *known;
  if constexpr (DescribedRecord<T>) {
    static_assert(std::is_default_constructible_v<T>, "records are plain default-constructible structs");
    checkMemberOrder<T>();
    TypeInfo& t = insert(T::kTypeName, typeid(T), TypeKind::record);
    t.defaultValue = [](const FieldInfo& f) {
      const T fresh{};
      return f.write(&fresh, nullDumpContext());
    };
    TypeBuilder<T> b(t, *this);
    if constexpr (requires { T::stateMembers(); }) {
      constexpr std::size_t listed = std::apply(
          [](auto... m) { return (std::size_t(isRecordState<T>(m.member)) + ... + 0); }, T::members());
      static_assert(listed == std::tuple_size_v<decltype(T::stateMembers())>,
                    "SF_RECORD_STATE names members that SF_RECORD lists");
    }
    std::apply([&](auto... m) { ((isRecordState<T>(m.member) ? b.state(m) : b.fields(m)), ...); }, T::members());
    // A record gives its members' units and limits in `limits`, as a type does in describe().
    if constexpr (requires { T::limits(b); }) T::limits(b);
    return t;
  } else {
    static_assert(std::is_base_of_v<Component, T> || std::is_base_of_v<Asset, T>,
                  "add<T>() takes components, assets and records described with SF_RECORD");
    TypeKind kind = std::is_base_of_v<Component, T> ? TypeKind::component : TypeKind::asset;
    TypeInfo& t = insert(T::kTypeName, typeid(T), kind);
    t.throwPointer = [] { throw static_cast<T*>(nullptr); };
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
      t.defaultValue = [](const FieldInfo& f) {
        const T fresh{};
        return f.write(&fresh, nullDumpContext());
      };
    if constexpr (std::is_base_of_v<Component, T>) {
      if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        t.makeComponent = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
      t.componentSelf = [](Component* c) -> void* { return dynamic_cast<T*>(c); };
    } else {
      if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        t.makeAsset = [] { return std::unique_ptr<Asset>(std::make_unique<T>()); };
      t.assetSelf = [](Asset* a) -> void* { return dynamic_cast<T*>(a); };
    }
    TypeBuilder<T> b(t, *this);
    applyDescription(b);
    return t;
  }
}

template <class F>
void Registry::addHeld() {
  using H = InnermostOf<F>;
  if constexpr (std::is_enum_v<H>)
    addEnum<H>();
  else if constexpr (DescribedRecord<H>)
    add<H>();
}

template <class E>
void Registry::addEnum() {
  static_assert(DescribedEnum<E>, "describe the enumeration with SF_ENUM, next to it");
  auto& slot = enums_[typeid(E)];
  if (slot) return;
  const EnumValues& v = enumValues<E>();
  slot = std::make_unique<EnumInfo>();
  slot->name = v.name;
  for (const auto& [name, value] : v.values) slot->values.emplace_back(name, value);
}

template <class B>
const TypeInfo& Registry::baseInfo() {
  if (const TypeInfo* known = find(typeid(B))) return *known;
  auto& slot = bases_[typeid(B)];
  if (!slot) {
    slot = std::make_unique<TypeInfo>();
    slot->type = typeid(B);
    slot->kind = std::is_base_of_v<Component, B> ? TypeKind::component : TypeKind::asset;
    if constexpr (requires { B::kTypeName; }) slot->name = B::kTypeName;
    TypeBuilder<B> b(*slot, *this);
    applyDescription(b);
  }
  return *slot;
}

}  // namespace sf
