// Handlers that receive a float when they are called (a slider's value-changed list).
#include "platform/data/registry.h"

namespace sf {
namespace {

// An operation taking a float, given the value of the moment.
struct BoundValueOp {
  BoundOp bound;
  void operator()(float v) const {
    if (Component* t = bound.target) bound.op->call(*t, OpArg(v));
  }
};

// A click-style handler on a value list: the value is not passed on.
struct FixedCall {
  std::function<void()> call;
  void operator()(float) const { call(); }
};

// Whether the handler names an operation that takes the value: a component's op with a float
// argument and no "arg" written.
bool takesTheValue(const Val& v, ReadContext& ctx) {
  if (!v.j->is_object() || v.j->contains("arg") || !v.j->contains("target") || !v.j->contains("op")) return false;
  const Val tv = ctx.subst(v.at("target"));
  const Val ov = ctx.subst(v.at("op"));
  if (!tv.j->is_string() || !ov.j->is_string()) return false;
  std::string typeName;
  parseComponentRef(tv, &typeName);
  const TypeInfo* t = typeName.empty() ? nullptr : ctx.registry().find(typeName);
  const OpInfo* op = t ? t->op(ov.j->get<std::string>()) : nullptr;
  return op && op->arg == ArgKind::number;
}

}  // namespace

Setter<std::function<void(float)>> Codec<std::function<void(float)>>::read(const Val& v, ReadContext& ctx) {
  using Handler = std::function<void(float)>;
  if (v.j->is_null()) return [](Handler& f, Resolver&) { f = nullptr; };
  if (!takesTheValue(v, ctx)) {
    Setter<std::function<void()>> inner = Codec<std::function<void()>>::read(v, ctx);
    return [inner](Handler& f, Resolver& r) {
      std::function<void()> call;
      inner(call, r);
      f = call ? Handler(FixedCall{std::move(call)}) : nullptr;
    };
  }
  // Read as a click handler with a stand-in argument, so that every check is the same; the real
  // value replaces it at call time.
  json withArg = *v.j;
  withArg["arg"] = 0.0;
  Setter<std::function<void()>> inner = Codec<std::function<void()>>::read(Val{&withArg, v.path, v.file, v.scope}, ctx);
  return [inner](Handler& f, Resolver& r) {
    std::function<void()> call;
    inner(call, r);
    const BoundOp* b = call ? call.target<BoundOp>() : nullptr;
    f = b ? Handler(BoundValueOp{*b}) : nullptr;
  };
}

const Component* handlerOwner(const std::function<void(float)>& f) {
  if (!f) return nullptr;
  if (const BoundValueOp* b = f.target<BoundValueOp>()) return b->bound.target.get();
  if (const FixedCall* c = f.target<FixedCall>()) return handlerOwner(c->call);
  return nullptr;
}

void Codec<std::function<void(float)>>::visit(const std::function<void(float)>& f, ValueSink& s) {
  if (!f) return s.integer(0);
  if (const BoundValueOp* b = f.target<BoundValueOp>()) return s.integer(1), visitBoundOp(b->bound, s);
  if (const FixedCall* c = f.target<FixedCall>()) return s.integer(2), Codec<std::function<void()>>::visit(c->call, s);
  s.foreign("a handler set in code");
}

void Codec<std::function<void(float)>>::unpack(std::function<void(float)>& f, PackedReader& in) {
  switch (in.integer()) {
    case 0:
      f = nullptr;
      return;
    case 1:
      return unpackBoundOp(in, [&f](const BoundOp& b) { f = BoundValueOp{b}; });
    case 2: {
      auto call = std::make_shared<std::function<void()>>();
      Codec<std::function<void()>>::unpack(*call, in);
      return in.later([&f, call] { f = *call ? std::function<void(float)>(FixedCall{*call}) : nullptr; });
    }
    default: throw PackError("unknown kind of value handler");
  }
}

json Codec<std::function<void(float)>>::write(const std::function<void(float)>& f, const DumpContext& d) {
  if (!f) return nullptr;
  if (const BoundValueOp* b = f.target<BoundValueOp>())
    return {{"target", d.component(b->bound.target)}, {"op", b->bound.op->name}};
  if (const FixedCall* c = f.target<FixedCall>()) return Codec<std::function<void()>>::write(c->call, d);
  return "<handler set in code>";
}

}  // namespace sf
