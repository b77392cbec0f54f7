
/*
 * Turns values from designer files into typed C++ values and back, and keeps the catalogue of
 * types, fields, operations and enumerations that this relies on. Reading has two stages:
 * readField() finds the field, resolves parameters, checks limits and returns a setter, and the
 * setter runs later with a Resolver, once the objects that references name can be found. Handlers
 * are std::functions holding a BoundOp or an ObjectOp, which writing and packing look for inside
 * them. Bad file values throw through failAt() with file and place; bad packed data throws
 * PackError. link() collects types, and the first call of Registry::global() adds them.
 */
#include <fmt/format.h>

// Index
//   errors and values   failAt, readInt/Float/Bool/String, vectors, colours
//   references          "#key", "#key/Type", "@path"
//   handlers            {"target", "op", "arg"} bound and written back
//   fields              limits checked where a value is written, completeness, --describe
//   registry            types, enumerations, linked types, binding from code

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/data/registry.h"
#include "platform/engine/physics.h"

namespace sf {

// ---------------------------------------------------------------- errors and values

void failAt(const Val& v, const std::string& what) {
  // Callers count on this throw to end them: readInt, for one, has no return after its last call.
  // A value without a file shows "?" in its place.
  throw DataError(fmt::format("{}: {}: {}", v.file ? *v.file : std::string("?"), v.path, what));
}

std::string describeJson(const json& j) {
  switch (j.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return j.get<bool>() ? "true" : "false";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "int " + j.dump();
    case json::value_t::number_float: return "number " + j.dump();
    case json::value_t::string: {
      std::string s = j.get<std::string>();
      if (s.size() > 40) s = s.substr(0, 37) + "...";
      return "string " + json(s).dump();
    }
    case json::value_t::array: return "array";
    case json::value_t::object: return "object";
    default: return "unreadable value";
  }
}

int readInt(const Val& v) {
  const json& j = *v.j;
  if (j.is_number_integer()) {
    // The JSON library holds whole numbers as signed or unsigned 64-bit values. Each is compared
    // in its own type before the cast, so 3000000000 fails instead of wrapping. A number written
    // as 2.0 counts as a float and is refused.
    if (j.is_number_unsigned()) {
      auto u = j.get<uint64_t>();
      if (u <= uint64_t(std::numeric_limits<int>::max())) return int(u);
    } else {
      auto i = j.get<int64_t>();
      if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max()) return int(i);
    }
    failAt(v, "expected int, got " + j.dump() + " (out of range)");
  }
  failAt(v, "expected int, got " + describeJson(j));
}

float readFloat(const Val& v) {
  const json& j = *v.j;
  if (!j.is_number()) failAt(v, "expected float, got " + describeJson(j));
  double d = j.get<double>();
  // Tested as a double, before narrowing: 1e39 is a finite double but lies beyond the range of
  // float.
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
    failAt(v, "expected float, got " + j.dump() + " (out of range)");
  return float(d);
}

double readDouble(const Val& v) {
  const json& j = *v.j;
  if (!j.is_number()) failAt(v, "expected double, got " + describeJson(j));
  const double d = j.get<double>();
  if (!std::isfinite(d)) failAt(v, "expected double, got " + j.dump() + " (out of range)");
  return d;
}

bool readBool(const Val& v) {
  if (!v.j->is_boolean()) failAt(v, "expected bool, got " + describeJson(*v.j));
  return v.j->get<bool>();
}

const std::string& readString(const Val& v) {
  if (!v.j->is_string()) failAt(v, "expected string, got " + describeJson(*v.j));
  // The reference points into the json itself, so it lasts no longer than that value does.
  return v.j->get_ref<const std::string&>();
}

static void readFloats(const Val& v, float* out, size_t n, const char* what) {
  if (!v.j->is_array() || v.j->size() != n)
    failAt(v, fmt::format("expected {} ({} numbers), got {}", what, n,
                          v.j->is_array() ? fmt::format("{} numbers", v.j->size()) : describeJson(*v.j)));
  // Fills n floats in a row, so callers pass the address of a vector's first member. The count has
  // to match exactly; a short list is not padded.
  for (size_t i = 0; i < n; ++i) out[i] = readFloat(v.at(i));
}

Vec3 readVec3(const Val& v) {
  Vec3 x{0.f};
  readFloats(v, &x.x, 3, "Vec3");
  return x;
}

Vec4 readColour(const Val& v) {
  const json& j = *v.j;
  // Starting from 1 gives full alpha to the forms that leave it out, "#rrggbb" and three numbers.
  Vec4 c{1.f};
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#';
    // The digits are checked first because std::stoi takes a sign, stops quietly at a bad second
    // character and throws its own exception at a bad first one.
    for (size_t i = 1; ok && i < s.size(); ++i) ok = std::isxdigit(static_cast<unsigned char>(s[i])) != 0;
    if (!ok) failAt(v, "expected colour \"#rrggbb\" or \"#rrggbbaa\", got " + describeJson(j));
    // "#ff8000" gives ff, 80 and 00, so 1, about 0.502 and 0; i = 3 ends the loop since 7 is not
    // below 7. With nine characters that round reads the alpha.
    for (size_t i = 0; i * 2 + 1 < s.size(); ++i) c[int(i)] = float(std::stoi(s.substr(1 + i * 2, 2), nullptr, 16)) / 255.f;
    return c;
  }
  if (j.is_array() && j.size() == 3) {
    readFloats(v, &c.x, 3, "colour");
    return c;
  }
  // Whatever is neither text nor three numbers ends here, so a wrong kind of value is reported as
  // a colour of 4 numbers.
  readFloats(v, &c.x, 4, "colour");
  return c;
}

json vecJson(const float* p, int n) {
  json out = json::array();
  for (int i = 0; i < n; ++i) out.push_back(p[i]);
  return out;
}

// ---------------------------------------------------------------- references

static bool validKey(const std::string& k) {
  if (k.empty() || k.front() == '.' || k.back() == '.') return false;
  for (size_t i = 0; i < k.size(); ++i) {
    char c = k[i];
    // The first character is known not to be a dot, so k[i - 1] stays inside the text. "left.hand"
    // passes and "left..hand" does not.
    if (c == '.' && k[i - 1] == '.') return false;
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  }
  return true;
}

std::string parseComponentRef(const Val& v, std::string* typeName) {
  if (!v.j->is_string()) failAt(v, "expected reference \"#id\", got " + describeJson(*v.j));
  const std::string& s = v.j->get_ref<const std::string&>();
  if (s.empty() || s[0] != '#') failAt(v, "expected reference \"#id\", got " + describeJson(*v.j));
  std::string key = s.substr(1);
  // "#door/Hinge" gives key "door" and type "Hinge"; without a slash the type comes back empty. A
  // caller that passes no typeName wants a plain object, and validKey then refuses the slash.
  if (typeName) {
    typeName->clear();
    if (auto slash = key.find('/'); slash != std::string::npos) {
      *typeName = key.substr(slash + 1);
      key.resize(slash);
      if (typeName->empty()) failAt(v, "reference " + json(s).dump() + " names no component type after '/'");
    }
  }
  if (!validKey(key)) failAt(v, "malformed reference " + json(s).dump());
  return key;
}

std::string parseAssetRef(const Val& v) {
  if (!v.j->is_string()) failAt(v, "expected asset reference \"@path\", got " + describeJson(*v.j));
  const std::string& s = v.j->get_ref<const std::string&>();
  if (s.size() < 2 || s[0] != '@') failAt(v, "expected asset reference \"@path\", got " + describeJson(*v.j));
  std::string p = s.substr(1);
  // Asset paths stay inside the assets folder.
  bool ok = p[0] != '/' && p.find('\\') == std::string::npos;
  size_t start = 0;
  // The "<=" matters for a path ending in a slash: "a/" gives the part "a", then start is 2, equal
  // to the size, and the empty last part is refused. For "a/b" start ends at 4, past the size of
  // 3.
  while (ok && start <= p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    std::string seg = p.substr(start, end - start);
    if (seg.empty() || seg == "." || seg == "..") ok = false;
    start = end + 1;
  }
  if (!ok) failAt(v, "asset path " + json(p).dump() + " must be relative to the assets folder, without \"..\"");
  return p;
}

Setter<SceneObject*> Codec<SceneObject*>::read(const Val& v, ReadContext& ctx) {
  if (v.j->is_null()) return [](SceneObject*& f, Resolver&) { f = nullptr; };
  std::string local = parseComponentRef(v, nullptr);
  // The key is worked out now, while v still tells which template copy it stands in; the object
  // itself is looked up when the setter runs.
  std::string key = ctx.sceneRef(v, local, {});
  return [key](SceneObject*& f, Resolver& r) { f = r.object(key); };
}

// ---------------------------------------------------------------- handlers

std::string argKindName(ArgKind k) {
  switch (k) {
    case ArgKind::none: return "no argument";
    case ArgKind::integer: return "int";
    case ArgKind::number: return "float";
    case ArgKind::boolean: return "bool";
    case ArgKind::text: return "string";
    case ArgKind::object: return "scene object";
  }
  return "?";
}

namespace {

// Operations every scene object offers to handlers.
struct ObjectOp {
  Handle<SceneObject> target;
  bool on = false;
  // The reference as the file gave it, kept so that visit() can pack it and unpack() can bring it
  // back.
  std::string targetRef;
  void operator()() const {
    if (SceneObject* o = target) o->setActive(on);
  }
};

}  // namespace

// Part names, the operation and the kind of argument are checked here, where an error can still
// point into the file. The returned setter is left with finding the objects and the component.
Setter<std::function<void()>> Codec<std::function<void()>>::read(const Val& v, ReadContext& ctx) {
  if (v.j->is_null()) return [](std::function<void()>& f, Resolver&) { f = nullptr; };
  if (!v.j->is_object()) failAt(v, "expected handler {\"target\", \"op\", \"arg\"}, got " + describeJson(*v.j));
  // A leading "_" marks a designer's note. An empty name is refused too, since k[0] of an empty
  // string is the null character.
  for (auto& [k, _] : v.j->items())
    if (k != "target" && k != "op" && k != "arg" && k[0] != '_') failAt(v.at(k), "unknown handler part \"" + k + "\"");
  if (!v.j->contains("target")) failAt(v, "handler has no \"target\"");
  if (!v.j->contains("op")) failAt(v, "handler has no \"op\"");
  Val tv = ctx.subst(v.at("target"));
  Val ov = ctx.subst(v.at("op"));
  const std::string& opName = readString(ov);
  std::string typeName;
  std::string local = parseComponentRef(tv, &typeName);
  const bool hasArg = v.j->contains("arg");
  // Without an "arg" this Val is empty and must not be read, so each later use of av comes after a
  // test of hasArg.
  Val av = hasArg ? ctx.subst(v.at("arg")) : Val{};
  // Taken after subst(), so a parameter has already become a reference such as "#door/Hinge".
  std::string targetRef = tv.j->get<std::string>();

  // With no type after the key the target is the object itself, whose one operation here is
  // setActive.
  if (typeName.empty()) {
    if (opName != "setActive")
      failAt(ov, "unknown operation \"" + opName + "\" of a scene object (name the component: \"#id/Type\")");
    if (!hasArg) failAt(v, "operation \"setActive\" needs a bool argument");
    bool on = readBool(av);
    std::string key = ctx.sceneRef(tv, local, {});
    return [key, on, targetRef](std::function<void()>& f, Resolver& r) {
      f = ObjectOp{r.object(key), on, targetRef};
    };
  }

  const TypeInfo* t = ctx.registry().find(typeName);
  if (!t || t->kind != TypeKind::component) failAt(tv, "unknown component type \"" + typeName + "\"");
  // This points into the type's own list, and bound handlers keep the pointer, so the list must
  // stay in place as long as they live.
  const OpInfo* op = t->op(opName);
  if (!op) failAt(ov, "unknown operation \"" + opName + "\" of " + typeName);
  // Comes first because op->arg, used from here on, describes a single argument.
  if (op->args.size() > 1)
    failAt(ov, "operation \"" + opName + "\" takes " + std::to_string(op->args.size()) +
                   " arguments; a handler passes one at most");
  if (op->arg == ArgKind::none && hasArg) failAt(av, "operation \"" + opName + "\" takes no argument");
  if (op->arg != ArgKind::none && !hasArg)
    failAt(v, "operation \"" + opName + "\" needs an argument (" + argKindName(op->arg) + ")");
  OpArg arg;
  std::string argKey;
  json argJson = hasArg ? *av.j : json();
  auto wrongArg = [&] {
    failAt(av, "operation \"" + opName + "\" takes " + argKindName(op->arg) + ", got " + describeJson(*av.j));
  };
  switch (op->arg) {
    case ArgKind::none: break;
    case ArgKind::integer:
      // Tested ahead of readInt so that a wrong kind is reported with the operation's name;
      // readInt then has just the range left to refuse.
      if (!av.j->is_number_integer()) wrongArg();
      arg = readInt(av);
      break;
    case ArgKind::number:
      // Whole numbers pass as well: 3 becomes 3.0f.
      if (!av.j->is_number()) wrongArg();
      arg = readFloat(av);
      break;
    case ArgKind::boolean:
      if (!av.j->is_boolean()) wrongArg();
      arg = av.j->get<bool>();
      break;
    case ArgKind::text:
      if (!av.j->is_string()) wrongArg();
      arg = av.j->get<std::string>();
      break;
    case ArgKind::object:
      if (av.j->is_null()) {
        arg = static_cast<SceneObject*>(nullptr);
      } else {
        if (!av.j->is_string() || av.j->get_ref<const std::string&>().rfind('#', 0) != 0) wrongArg();
        // arg stays empty in this case. The setter finds the object by argKey and puts it in
        // argObject.
        argKey = ctx.sceneRef(av, parseComponentRef(av, nullptr), {});
      }
      break;
  }
  std::string key = ctx.sceneRef(tv, local, {typeName, nullptr, typeName});
  return [key, typeName, op, arg, argKey, targetRef, argJson](std::function<void()>& f, Resolver& r) {
    // Cleared first, so that a target that is not found leaves no earlier handler behind.
    f = nullptr;
    SceneObject* o = r.object(key);
    if (!o) return;
    // The resolver is asked, not the object, because a Builder sets fields before it hands
    // components over. The type name must match exactly, and the first such component is taken.
    for (Component* c : r.components(o)) {
      if (typeName != c->typeName()) continue;
      BoundOp b{c, op, arg, targetRef, argJson, {}};
      if (!argKey.empty()) b.argObject = r.object(argKey);
      f = std::move(b);
      return;
    }
  };
}

json Codec<std::function<void()>>::write(const std::function<void()>& f, const DumpContext& d) {
  if (!f) return nullptr;
  // target<T>() gives null unless the function holds exactly a T, so any other callable falls
  // through to the fixed text at the end.
  if (const BoundOp* b = f.target<BoundOp>()) {
    json out = {{"target", d.component(b->target)}, {"op", b->op->name}};
    // An object argument is written from the handle, as it stands now; the other kinds are written
    // as they were given.
    if (b->op->arg == ArgKind::object)
      out["arg"] = Codec<Handle<SceneObject>>::write(b->argObject, d);
    else if (b->op->arg != ArgKind::none)
      out["arg"] = b->argJson;
    return out;
  }
  if (const ObjectOp* o = f.target<ObjectOp>()) return {{"target", d.object(o->target)}, {"op", "setActive"}, {"arg", o->on}};
  return "<handler set in code>";
}

namespace {

// The argument as written, which the dump shows back.
void visitScalar(const json& j, ValueSink& s) {
  // The leading integer tells unpackScalar which kind follows, so the numbers here and there must
  // stay the same.
  switch (j.type()) {
    case json::value_t::boolean: return s.integer(1), s.flag(j.get<bool>());
    case json::value_t::number_integer: return s.integer(2), s.integer(j.get<int64_t>());
    // A value above the signed maximum travels as a negative number, and the cast in unpackScalar
    // turns it back.
    case json::value_t::number_unsigned: return s.integer(3), s.integer(int64_t(j.get<uint64_t>()));
    case json::value_t::number_float: return s.integer(4), s.real(j.get<double>());
    case json::value_t::string: return s.integer(5), s.text(j.get_ref<const std::string&>());
    default: return s.integer(0);
  }
}

json unpackScalar(PackedReader& in) {
  switch (in.integer()) {
    case 0: return json();
    case 1: return in.flag();
    case 2: return in.integer();
    case 3: return uint64_t(in.integer());
    case 4: return in.real();
    case 5: return in.text();
    default: throw PackError("unknown kind of handler argument");
  }
}

// The argument a handler passes, from the value written (read() has checked it once).
OpArg argFrom(ArgKind kind, const json& j) {
  // Throws when the value does not suit the kind the operation takes, for example text for an int.
  // As in read(), a whole number also fits a float.
  switch (kind) {
    case ArgKind::none: return {};
    case ArgKind::integer:
      if (j.is_number_integer()) return int(j.get<int64_t>());
      break;
    case ArgKind::number:
      if (j.is_number()) return float(j.get<double>());
      break;
    case ArgKind::boolean:
      if (j.is_boolean()) return j.get<bool>();
      break;
    case ArgKind::text:
      if (j.is_string()) return j.get<std::string>();
      break;
    case ArgKind::object:
      if (j.is_null()) return static_cast<SceneObject*>(nullptr);
      if (j.is_string()) return {};  // the object is in argObject
      break;
  }
  throw PackError("a handler's argument does not fit its operation");
}

}  // namespace

void visitBoundOp(const BoundOp& b, ValueSink& s) {
  // The order is the format: unpackBoundOp reads target, reference, operation, argument and, for
  // object operations alone, the argument's object in this same sequence.
  Codec<Handle<Component>>::visit(b.target, s);
  s.text(b.targetRef);
  s.text(b.op->name);
  visitScalar(b.argJson, s);
  if (b.op->arg == ArgKind::object) Codec<Handle<SceneObject>>::visit(b.argObject, s);
}

void unpackBoundOp(PackedReader& in, std::function<void(const BoundOp&)> done) {
  // Shared because the callbacks below fill in the target and the argument's object and may
  // outlive this call.
  auto b = std::make_shared<BoundOp>();
  in.component([b](Component* c) { b->target = c; });
  b->targetRef = in.text();
  // The operation is the one of the type the reference names ("#key/Type").
  const auto slash = b->targetRef.rfind('/');
  // "#left.door/Hinge" leads to type "Hinge". A reference without a slash, an unknown type and an
  // unknown operation all end in the one error below.
  const TypeInfo* t = slash == std::string::npos ? nullptr : in.registry().find(b->targetRef.substr(slash + 1));
  const std::string_view op = in.textView();
  b->op = t ? t->op(std::string(op)) : nullptr;
  if (!b->op) throw PackError("handler of " + b->targetRef + " names no operation \"" + std::string(op) + "\"");
  b->argJson = unpackScalar(in);
  // Needs both lines before it: the operation says which kind is expected, and argJson supplies
  // the value.
  b->arg = argFrom(b->op->arg, b->argJson);
  if (b->op->arg == ArgKind::object) in.object([b](SceneObject* o) { b->argObject = o; });
  // The handler is copied out through later(), since its handles must be filled before done gets
  // it.
  in.later([b, done = std::move(done)] { done(*b); });
}

void Codec<std::function<void()>>::visit(const std::function<void()>& f, ValueSink& s) {
  // The tags 0 for empty, 1 for a component's operation and 2 for setActive are the ones unpack()
  // switches on. Any other callable has no packed form and goes to foreign().
  if (!f) return s.integer(0);
  if (const BoundOp* b = f.target<BoundOp>()) return s.integer(1), visitBoundOp(*b, s);
  if (const ObjectOp* o = f.target<ObjectOp>()) {
    s.integer(2);
    Codec<Handle<SceneObject>>::visit(o->target, s);
    s.flag(o->on);
    return s.text(o->targetRef);
  }
  s.foreign("a handler set in code");
}

void Codec<std::function<void()>>::unpack(std::function<void()>& f, PackedReader& in) {
  switch (in.integer()) {
    case 0:
      f = nullptr;
      return;
    case 1:
      // f is captured by reference, so the field must stay at its address until the reader has run
      // its later() callbacks.
      return unpackBoundOp(in, [&f](const BoundOp& b) { f = b; });
    case 2: {
      auto o = std::make_shared<ObjectOp>();
      in.object([o](SceneObject* t) { o->target = t; });
      o->on = in.flag();
      o->targetRef = in.text();
      return in.later([&f, o] { f = *o; });
    }
    default: throw PackError("unknown kind of handler");
  }
}

const Component* handlerOwner(const std::function<void()>& f) {
  // Gives null for an empty handler, for setActive on an object and for a callable set in code,
  // since none of them holds a BoundOp.
  const BoundOp* b = f ? f.target<BoundOp>() : nullptr;
  return b ? b->target.get() : nullptr;
}

// ---------------------------------------------------------------- fields

std::string FieldLimits::text() const {
  // Unit "s" with min 0.5 and max 2.5 gives "s, 0.5 to 2.5", or "s, more than 0.5, at most 2.5"
  // when the lower bound itself is excluded. `above` has no effect without a min.
  std::vector<std::string> parts;
  if (!unit.empty()) parts.push_back(unit);
  auto num = [](double x) { return fmt::format("{}", x); };
  if (min && max)
    parts.push_back(above ? fmt::format("more than {}, at most {}", num(*min), num(*max))
                          : fmt::format("{} to {}", num(*min), num(*max)));
  else if (min)
    parts.push_back(above ? "> " + num(*min) : num(*min) + " or more");
  else if (max)
    parts.push_back(num(*max) + " or less");
  if (entries) parts.push_back(fmt::format("at least {} {}", *entries, *entries == 1 ? "entry" : "entries"));
  if (unique) parts.push_back("one owner each");
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

// These base versions refuse, so a context that offers assets in place, groups or added names has
// to answer for itself.
Asset* ReadContext::inlineAsset(const Val& v) { failAt(v, "an asset cannot be written in place here"); }
Val ReadContext::group(const Val& v) { failAt(v, "no repeated objects to list here"); }
std::shared_ptr<const std::int64_t> ReadContext::laterName(const Val& v, const EnumInfo& e, const std::string& name) {
  failAt(v, "unknown " + e.name + " \"" + name + "\" (one of " + e.list() + ")");
}
const std::string* DumpContext::addedName(const std::string&, std::int64_t) const { return nullptr; }

bool isGroupRef(const json& j) {
  if (!j.is_string()) return false;
  const std::string& s = j.get_ref<const std::string&>();
  const size_t at = s.find("[]");
  // "#a[]" and "#a[]/Light" pass. "#[]" has no id and fails, and so does "#a[]x", where something
  // other than a slash follows the brackets.
  return s.size() > 3 && s[0] == '#' && at != std::string::npos && at > 1 &&
         (at + 2 == s.size() || s[at + 2] == '/');
}
// Does nothing, so a field marked unique is enforced only by a context that keeps track of claims.
void ReadContext::claim(const Val&, const std::string&, const std::string&, const std::string&) {}

namespace {

// Stands in where no dump is under way: references to objects, components and assets come out as
// null.
class NullDump : public DumpContext {
 public:
  const Registry& registry() const override { return Registry::global(); }
  json object(const SceneObject*) const override { return nullptr; }
  json component(const Component*) const override { return nullptr; }
  json asset(const Asset*) const override { return nullptr; }
};

// Fails when a number is outside the field's range; `what` says which field.
void checkNumber(const FieldLimits& l, const Val& v, const std::string& what) {
  if (!v.j->is_number()) return;  // the field's own reader says what is wrong
  const double x = v.j->get<double>();
  // `above` shuts out the bound itself: with min 0, the value 0 fails when it is set and passes
  // when it is not. The upper bound always belongs to the range.
  const bool low = l.min && (l.above ? x <= *l.min : x < *l.min);
  const bool high = l.max && x > *l.max;
  if (low || high) failAt(v, fmt::format("{} is {}, outside its limits ({})", what, v.j->dump(), l.text()));
}

// The limits of `f` on a value given in a file.
void checkLimits(const TypeInfo& t, const FieldInfo& f, const Val& v, ReadContext& ctx) {
  const FieldLimits& l = f.limits;
  const std::string& what = f.name;
  if (l.min || l.max) {
    // A list has its entries tested one by one, each of which may still be a parameter; a single
    // value has already been through subst() in readField().
    if (v.j->is_array())
      for (size_t i = 0; i < v.j->size(); ++i) checkNumber(l, ctx.subst(v.at(i)), what);
    else
      checkNumber(l, v, what);
  }
  if (l.entries && v.j->is_array() && v.j->size() < *l.entries)
    failAt(v, fmt::format("{} has {} {}, outside its limits ({})", what, v.j->size(),
                          v.j->size() == 1 ? "entry" : "entries", l.text()));
  // The claim is filed under the unit if there is one, so fields with the same unit share one set
  // of names. Empty text claims nothing.
  if (l.unique && v.j->is_string() && !v.j->get_ref<const std::string&>().empty())
    ctx.claim(v, l.unit.empty() ? f.name : l.unit, v.j->get<std::string>(), t.name);
}

}  // namespace

std::string describeType(const TypeInfo& t, const Registry& reg) {
  const char* kind = t.kind == TypeKind::component ? "behaviour" : t.kind == TypeKind::asset ? "data asset" : "record";
  std::string out = fmt::format("{} ({})\n", t.name, kind);
  // Measured over both groups of fields, so that their type column lines up.
  size_t width = 0;
  for (const FieldInfo& f : t.fields) width = std::max(width, f.name.size());
  for (bool designer : {true, false}) {
    bool any = false;
    for (const FieldInfo& f : t.fields) {
      if (f.loadable != designer) continue;
      // The heading waits for the first field of its group, so an empty group prints nothing.
      if (!any) out += designer ? "  designer-set:\n" : "  run-time state (in the dump only):\n";
      any = true;
      std::string line = fmt::format("    {:<{}}  {}", f.name, width, f.typeName ? f.typeName(reg) : "?");
      if (f.required) line += ", required";
      if (f.limits.any()) line += "; " + f.limits.text();
      out += line + "\n";
    }
  }
  if (!t.ops.empty()) {
    std::string ops;
    for (const OpInfo& o : t.ops) ops += (ops.empty() ? "" : ", ") + o.name;
    out += "  operations: " + ops + "\n";
  }
  return out;
}

const DumpContext& nullDumpContext() {
  // Lives until the program ends, so callers may keep the reference.
  static const NullDump none;
  return none;
}

ErasedSetter readField(const TypeInfo& t, const std::string& name, const Val& v, ReadContext& ctx) {
  const FieldInfo* f = t.field(name);
  if (!f) failAt(v, "unknown field \"" + name + "\" of " + t.name);
  if (!f->loadable) failAt(v, "field \"" + name + "\" of " + t.name + " is not designer-set");
  // Parameters are resolved before the limits, which then judge the real value and not the text
  // "$name".
  const Val sv = ctx.subst(v);
  if (f->limits.any()) checkLimits(t, *f, sv, ctx);
  return f->read(sv, ctx);
}

std::vector<ErasedSetter> readFields(const TypeInfo& t, const Val& obj, ReadContext& ctx) {
  std::vector<ErasedSetter> out;
  out.reserve(obj.j->size());
  for (auto it = obj.j->begin(); it != obj.j->end(); ++it) {
    // Designer notes, unless the type has a field of that name (`_menu`, `_camera`).
    if (!it.key().empty() && it.key()[0] == '_' && !t.field(it.key())) continue;
    out.push_back(readField(t, it.key(), obj.at(it.key()), ctx));
  }
  return out;
}

void givenFields(const TypeInfo& t, const Val& obj, std::vector<std::string>& out) {
  if (!obj.j->is_object()) return;
  // Notes and unknown names are left out. Names are appended, so one list can gather several parts
  // of the files; a repeated name does no harm, as checkComplete only asks whether it is there.
  for (auto it = obj.j->begin(); it != obj.j->end(); ++it)
    if (t.field(it.key())) out.push_back(it.key());
}

void checkComplete(const TypeInfo& t, const std::vector<std::string>& given, const Val& where) {
  for (const FieldInfo& f : t.fields) {
    // Call this with the names from all parts of the files gathered, or a required field that
    // another part gives would count as missing.
    if (!f.loadable || std::find(given.begin(), given.end(), f.name) != given.end()) continue;
    if (f.required) failAt(where, "missing required field \"" + f.name + "\" of " + t.name);
    const FieldLimits& l = f.limits;
    // A type that cannot tell its defaults is passed over, as there is nothing to compare with the
    // limits.
    if (!(l.min || l.max || l.entries) || !t.defaultValue) continue;
    const json d = t.defaultValue(f);
    const std::string what = "field \"" + f.name + "\" of " + t.name;
    // The code's default stands where the file says nothing; it must keep the limits too.
    const bool shortList = l.entries && d.is_array() && d.size() < *l.entries;
    bool outside = false;
    auto test = [&](const json& x) {
      if (!x.is_number()) return;
      const double n = x.get<double>();
      // The same test as in checkNumber. Change them together, or a default and a written value
      // would be judged differently. With min 1, a default of 0 fails as soon as the field is left
      // out.
      outside = outside || (l.min && (l.above ? n <= *l.min : n < *l.min)) || (l.max && n > *l.max);
    };
    if (d.is_array())
      for (const json& x : d) test(x);
    else
      test(d);
    if (shortList || outside)
      failAt(where, fmt::format("{} is not given, and its default {} is outside its limits ({})", what, d.dump(),
                                l.text()));
  }
}

const EnumInfo& requireEnum(const ReadContext& ctx, std::type_index t, const Val& v) {
  const EnumInfo* e = ctx.registry().findEnum(t);
  if (!e) failAt(v, std::string("enumeration type ") + t.name() + " is not registered");
  return *e;
}

int64_t checkedEnumValue(PackedReader& in, std::type_index t) {
  const int64_t v = in.integer();
  const EnumInfo* e = in.registry().findEnum(t);
  if (!e) throw PackError(std::string("enumeration type ") + t.name() + " is not registered");
  // A value without a registered name may still be one that was added, so the reader is asked
  // before this fails.
  if (!e->nameOf(v) && !in.addedValue(e->name, v)) throw PackError(e->name + " has no value " + std::to_string(v));
  return v;
}

const TypeInfo& requireRecord(const Registry& reg, std::type_index t, const char* cppName) {
  const TypeInfo* ti = reg.find(t);
  if (!ti) throw DataError(std::string("record type ") + cppName + " is not registered");
  return *ti;
}

// ---------------------------------------------------------------- registry

const FieldInfo* TypeInfo::field(const std::string& n) const {
  for (const FieldInfo& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const OpInfo* TypeInfo::op(const std::string& n) const {
  for (const OpInfo& o : ops)
    if (o.name == n) return &o;
  return nullptr;
}

const int64_t* EnumInfo::find(const std::string& n) const {
  for (auto& [k, v] : values)
    if (k == n) return &v;
  return nullptr;
}

const std::string* EnumInfo::nameOf(int64_t x) const {
  // If two names share a value, the first one listed is returned.
  for (auto& [k, v] : values)
    if (v == x) return &k;
  return nullptr;
}

std::string EnumInfo::list() const {
  std::string out;
  for (auto& [k, v] : values) out += (out.empty() ? "" : ", ") + k;
  return out;
}

namespace {
std::vector<void (*)(Registry&)>& linkedTypes() {
  // Built on first use, because link() may run while globals are being initialised, and the order
  // of that between source files is not fixed.
  static std::vector<void (*)(Registry&)> v;
  return v;
}
}  // namespace

Registry::Registry() { add<Collider>(); }

bool Registry::link(void (*addType)(Registry&)) {
  linkedTypes().push_back(addType);
  // The fixed result lets the call stand as the initialiser of a static variable.
  return true;
}

void Registry::addLinked() {
  const auto& all = linkedTypes();
  // linked_ remembers how far earlier calls came. Starting again from 0 would add the same types
  // twice, which insert() refuses.
  for (; linked_ < all.size(); ++linked_) all[linked_](*this);
}

Registry& Registry::global() {
  // The functions that add types receive this registry as an argument and must not call global()
  // themselves, as that would re-enter its initialisation.
  static Registry r;
  // Filled once, after every linked file's SF_REGISTER_TYPE has run.
  static const bool filled = (r.addLinked(), true);
  (void)filled;
  return r;
}

TypeInfo& Registry::insert(const std::string& name, std::type_index t, TypeKind kind) {
  if (byName_.count(name) || byType_.count(t)) throw std::logic_error("type \"" + name + "\" registered twice");
  auto info = std::make_unique<TypeInfo>();
  info->name = name;
  info->type = t;
  info->kind = kind;
  // Taken before the move empties info. The TypeInfo stays where it is on the heap, so this
  // pointer and the returned reference survive later insertions.
  TypeInfo* raw = info.get();
  byName_[name] = std::move(info);
  byType_[t] = raw;
  return *raw;
}

const TypeInfo* Registry::find(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second.get();
}

const TypeInfo* Registry::find(std::type_index t) const {
  auto it = byType_.find(t);
  return it == byType_.end() ? nullptr : it->second;
}

const EnumInfo* Registry::findEnum(std::type_index t) const {
  auto it = enums_.find(t);
  return it == enums_.end() ? nullptr : it->second.get();
}

std::vector<const TypeInfo*> Registry::types() const {
  std::vector<const TypeInfo*> out;
  for (auto& [k, v] : byName_) out.push_back(v.get());
  return out;
}

uint64_t Registry::signature() const {
  // Changes with type names and kinds, field names, value types, loadability, and enumeration
  // names and values, but not with limits, operations or required marks. The value types' names
  // come from the compiler, so another compiler may give another result.
  uint64_t h = 0xcbf29ce484222325ULL;
  auto mix = [&](std::string_view text) {
    for (const char c : text) h = (h ^ uint8_t(c)) * 0x100000001b3ULL;
    h = (h ^ 0xff) * 0x100000001b3ULL;  // a separator, so that "ab","c" and "a","bc" differ
  };
  for (const auto& [name, t] : byName_) {
    mix(name);
    mix(std::to_string(int(t->kind)));
    for (const FieldInfo& f : t->fields) {
      mix(f.name);
      mix(f.valueType->name());
      mix(f.loadable ? "field" : "state");
    }
  }
  // By name: the order of a map of type_index is not the same from one launch to the next.
  std::map<std::string, const EnumInfo*> enums;
  for (const auto& [type, e] : enums_) enums.emplace(e->name, e.get());
  for (const auto& [name, e] : enums) {
    mix(name);
    for (const auto& [value, n] : e->values) mix(value + "=" + std::to_string(n));
  }
  return h;
}

Result<std::function<void()>> Registry::bind(Component& target, const std::string& opName, const OpArg& arg) const {
  // typeid of a reference to a polymorphic object gives its real class, not Component.
  const TypeInfo* t = find(std::type_index(typeid(target)));
  if (!t) return Error(std::string("component type ") + target.typeName() + " is not registered");
  const OpInfo* op = t->op(opName);
  if (!op) return Error("unknown operation \"" + opName + "\" of " + t->name);
  if (op->args.size() > 1)
    return Error("operation \"" + opName + "\" takes " + std::to_string(op->args.size()) + " arguments");
  // Follows the order of OpArg's alternatives, since index() picks from it: a float has index 2
  // and so is a number. Unlike in a file, an int is not accepted where a float is expected.
  static constexpr ArgKind kinds[] = {ArgKind::none, ArgKind::integer, ArgKind::number,
                                      ArgKind::boolean, ArgKind::text, ArgKind::object};
  if (kinds[arg.index()] != op->arg)
    return Error("operation \"" + opName + "\" takes " + argKindName(op->arg) + ", got " +
                 argKindName(kinds[arg.index()]));
  // At most one line below applies. With no argument or an object the json stays null, and the
  // object goes into argObject.
  json aj;
  if (auto* i = std::get_if<int>(&arg)) aj = *i;
  if (auto* f = std::get_if<float>(&arg)) aj = *f;
  if (auto* b = std::get_if<bool>(&arg)) aj = *b;
  if (auto* s = std::get_if<std::string>(&arg)) aj = *s;
  // Has the "#key/Type" form from which unpackBoundOp takes the type name.
  std::string ref = "#" + target.object().key() + "/" + t->name;
  BoundOp b{&target, op, arg, ref, aj, {}};
  if (auto* o = std::get_if<SceneObject*>(&arg)) b.argObject = *o;
  // The BoundOp itself is the callable, with no lambda around it, so that target<BoundOp>() finds
  // it when the handler is written, packed or asked for its owner.
  return std::function<void()>(std::move(b));
}

}  // namespace sf
