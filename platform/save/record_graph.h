#pragma once
// Plain record structs, described with SF_RECORD (platform/engine/describe.h), in save files.
// RecordFiles<Types<Root...>> knows every record the roots reach: their class schema (members
// in declaration order, under their own names), the graph builder, the extractor and whole
// files. A member's kind follows its C++ type:
//
//   bool                                   Bool         std::int32_t          Int32
//   an enumeration described by SF_ENUM    Enum         std::optional<string> String or null
//   std::shared_ptr<R>                     Record or null (owners may share one record)
//   std::optional<std::vector<X>>          an array or null, of bool, std::int32_t or
//                                          std::shared_ptr<R> (BoolArray, Int32Array, RecordArray)
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/engine/describe.h"
#include "platform/save/file_io.h"
#include "platform/save/graph.h"
#include "platform/save/nrbf.h"
#include "platform/save/result.h"
#include "platform/save/small_map.h"

namespace sf::save {

template <class... T>
struct Types {};

namespace detail {

template <class P>
struct MemberType;
template <class F, class C>
struct MemberType<F C::*> {
  using type = F;
};

template <class M>
constexpr bool kNoKind = false;

}  // namespace detail

// The record a Record or RecordArray member refers to (void for other kinds).
template <class M>
using RecordOf = std::conditional_t<DescribedRecord<InnermostOf<M>>, InnermostOf<M>, void>;

// The kind of a member of C++ type M.
template <class M>
constexpr Kind kindOf() {
  if constexpr (std::is_same_v<M, bool>) {
    return Kind::Bool;
  } else if constexpr (std::is_same_v<M, std::int32_t>) {
    return Kind::Int32;
  } else if constexpr (std::is_enum_v<M>) {
    static_assert(DescribedEnum<M>, "a saved enumeration is described with SF_ENUM");
    static_assert(sizeof(M) == 4, "saved enumerations are 32-bit");
    return Kind::Enum;
  } else if constexpr (std::is_same_v<M, std::optional<std::string>>) {
    return Kind::String;
  } else if constexpr (std::is_same_v<M, std::shared_ptr<RecordOf<M>>>) {
    return Kind::Record;
  } else if constexpr (std::is_same_v<M, std::optional<std::vector<bool>>>) {
    return Kind::BoolArray;
  } else if constexpr (std::is_same_v<M, std::optional<std::vector<std::int32_t>>>) {
    return Kind::Int32Array;
  } else if constexpr (std::is_same_v<M, std::optional<std::vector<std::shared_ptr<RecordOf<M>>>>>) {
    return Kind::RecordArray;
  } else {
    static_assert(detail::kNoKind<M>,
                  "a saved member is bool, std::int32_t, an SF_ENUM enumeration, std::optional<std::string>, "
                  "std::shared_ptr<record> or std::optional<std::vector<...>> of bool, std::int32_t or "
                  "std::shared_ptr<record>");
    return Kind::Int32;
  }
}

template <class Roots>
class RecordFiles;

template <class... Roots>
class RecordFiles<Types<Roots...>> {
 public:
  // Every record class the roots reach, and the enumerations they use.
  static const Schema& schema() {
    static const Schema s = makeSchema();
    return s;
  }

  // Calls f.template operator()<R>() once for each record the roots reach, roots first.
  template <class F>
  static void forEachRecord(F&& f) {
    std::vector<std::type_index> seen;
    (visit<Roots>(f, seen), ...);
  }

  // Record <-> generic graph. Shared records stay shared; equal strings are written once and
  // referred to after that.
  template <class R>
  static Graph toGraph(const R& root, std::string_view library) {
    Builder b(library);
    b.g.nodes.reserve(8);
    b.g.root = b.build(root);
    return std::move(b.g);
  }

  template <class R>
  static Result<R> fromGraph(const Graph& graph) {
    if (auto st = validate(graph); !st) return st.error();
    // Members are taken by position: every class must be this schema's own.
    for (const auto& n : graph.nodes) {
      if ((n.kind == NodeKind::Record || n.kind == NodeKind::RecordArray) && !schema().owns(n.cls))
        return invalidError("class '" + n.cls->name + "' does not come from the record schema");
    }
    const auto& root = graph.nodes[static_cast<std::size_t>(graph.root)];
    if (root.cls->name != R::kTypeName)
      return invalidError("the root record is a '" + root.cls->name + "', expected '" + std::string(R::kTypeName) + "'");
    return extract<R>(graph);
  }

  template <class R>
  static std::vector<std::uint8_t> encode(const R& root, std::string_view library) {
    std::vector<std::uint8_t> out;
    out.reserve(512);
    auto st = save::encode(toGraph(root, library), out);
    // Graphs built from records are valid by construction.
    if (!st) throw std::logic_error(st.error().message());
    return out;
  }

  // Reads a file's bytes; the root must be an R. `fileName` goes into errors.
  template <class R>
  static Result<R> decode(std::span<const std::uint8_t> bytes, std::string_view fileName) {
    auto g = save::decode(bytes, schema(), fileName, R::kTypeName);
    if (!g) return g.error();
    // The reader built the graph from this schema, checked as fromGraph would.
    return extract<R>(*g);
  }

  // Replaces the file atomically with the encoded record.
  template <class R>
  static Status saveFile(const std::string& path, const R& root, std::string_view library,
                         const AtomicWriteOptions& options) {
    std::vector<std::uint8_t> bytes;
    auto st = save::encode(toGraph(root, library), bytes);
    if (!st) {
      auto e = st.error();
      e.file = path;
      return e;
    }
    return writeFileAtomic(path, bytes, options);
  }

  // Reads and decodes the file; a missing file is an error of kind NotFound.
  template <class R>
  static Result<R> loadFile(const std::string& path) {
    auto bytes = readFile(path);
    if (!bytes) return bytes.error();
    return decode<R>(*bytes, path);
  }

 private:
  template <class R, class F>
  static void visit(F& f, std::vector<std::type_index>& seen) {
    static_assert(DescribedRecord<R>, "saved records are described with SF_RECORD");
    static_assert(kAggregateMembers<R> == kMemberCount<R>, "a saved record's SF_RECORD names every member");
    for (const auto& t : seen)
      if (t == typeid(R)) return;
    seen.push_back(typeid(R));
    f.template operator()<R>();
    std::apply([&](auto... m) { (visitHeld<typename detail::MemberType<decltype(m.member)>::type>(f, seen), ...); },
               R::members());
  }
  template <class M, class F>
  static void visitHeld(F& f, std::vector<std::type_index>& seen) {
    if constexpr (!std::is_void_v<RecordOf<M>>) visit<RecordOf<M>>(f, seen);
  }

  template <class M>
  static std::string typeOf() {
    if constexpr (!std::is_void_v<RecordOf<M>>)
      return RecordOf<M>::kTypeName;
    else if constexpr (std::is_enum_v<M>)
      return enumValues<M>().name;
    else
      return {};
  }

  static Schema makeSchema() {
    Schema s;
    std::vector<std::string> enums;
    forEachRecord([&]<class R>() {
      checkMemberOrder<R>();
      std::vector<MemberSchema> members;
      std::apply(
          [&](auto... m) {
            auto one = [&]<class M>(const char* name) {
              constexpr Kind k = kindOf<M>();
              if (k == Kind::Enum && std::find(enums.begin(), enums.end(), typeOf<M>()) == enums.end())
                enums.push_back(typeOf<M>());
              members.push_back(MemberSchema{name, k, typeOf<M>()});
            };
            (one.template operator()<typename detail::MemberType<decltype(m.member)>::type>(m.name), ...);
          },
          R::members());
      s.addClass(R::kTypeName, std::move(members));
    });
    for (auto& e : enums) s.addEnum(e);
    return s;
  }

  // The class of R in schema(), looked up once.
  template <class R>
  static const ClassSchema* classOf() {
    static const ClassSchema* const c = schema().find(R::kTypeName);
    return c;
  }

  class Builder {
   public:
    explicit Builder(std::string_view library) { g.library = library; }

    Graph g;

    template <class R>
    NodeRef build(const R& r) {
      static constexpr auto kMembers = R::members();
      const NodeRef self = g.add(Node{NodeKind::Record, classOf<R>(), {}, {}, {}, {}});
      std::vector<Value> members;
      members.reserve(kMemberCount<R>);
      std::apply([&](const auto&... m) { (members.push_back(value(r.*(m.member))), ...); }, kMembers);
      g.nodes[static_cast<std::size_t>(self)].members = std::move(members);
      return self;
    }

   private:
    template <class M>
    Value value(const M& v) {
      constexpr Kind k = kindOf<M>();
      if constexpr (k == Kind::Bool)
        return Value{v ? 1 : 0, kNull};
      else if constexpr (k == Kind::Int32 || k == Kind::Enum)
        return Value{static_cast<std::int32_t>(v), kNull};
      else if constexpr (k == Kind::String)
        return Value{0, string(v)};
      else if constexpr (k == Kind::Record)
        return Value{0, shared(v)};
      else if constexpr (k == Kind::RecordArray)
        return Value{0, array(v)};
      else
        return Value{0, values(k == Kind::BoolArray ? NodeKind::BoolArray : NodeKind::Int32Array, v)};
    }

    template <class R>
    NodeRef shared(const std::shared_ptr<R>& p) {
      if (!p) return kNull;
      if (const NodeRef* known = memo_.find(p.get())) return *known;
      const NodeRef n = build(*p);
      memo_.insert(p.get(), n);
      return n;
    }

    template <class R>
    NodeRef array(const std::optional<std::vector<std::shared_ptr<R>>>& a) {
      if (!a) return kNull;
      const NodeRef self = g.add(Node{NodeKind::RecordArray, classOf<R>(), {}, {}, {}, {}});
      std::vector<NodeRef> elements;
      elements.reserve(a->size());
      for (const auto& e : *a) elements.push_back(shared(e));
      g.nodes[static_cast<std::size_t>(self)].elements = std::move(elements);
      return self;
    }

    template <class X>
    NodeRef values(NodeKind kind, const std::optional<std::vector<X>>& a) {
      if (!a) return kNull;
      Node n{kind, nullptr, {}, {}, {}, {}};
      n.values.assign(a->begin(), a->end());
      return g.add(std::move(n));
    }

    NodeRef string(const std::optional<std::string>& s) {
      if (!s) return kNull;
      if (const NodeRef* known = strings_.find(std::string_view(*s))) return *known;
      Node n{NodeKind::String, nullptr, {}, isValidUtf8(*s) ? *s : repairUtf8(*s), {}, {}};
      const NodeRef r = g.add(std::move(n));
      strings_.insert(std::string_view(*s), r);
      return r;
    }

    SmallMap<const void*, NodeRef> memo_;
    // Keys view the caller's strings, which outlive the build.
    SmallMap<std::string_view, NodeRef> strings_;
  };

  class Extractor {
   public:
    explicit Extractor(const Graph& g) : g_(g) {
      if (g.nodes.size() > small_.size()) {
        big_.resize(g.nodes.size());
        memo_ = big_.data();
      }
    }

    template <class R>
    void fill(NodeRef r, R& out) {
      static constexpr auto kMembers = R::members();
      const auto& m = node(r).members;
      std::size_t i = 0;
      std::apply([&](const auto&... d) { (read(m[i++], out.*(d.member)), ...); }, kMembers);
    }

   private:
    const Node& node(NodeRef r) const { return g_.nodes[static_cast<std::size_t>(r)]; }

    template <class M>
    void read(const Value& v, M& out) {
      constexpr Kind k = kindOf<M>();
      if constexpr (k == Kind::Bool) {
        out = v.i != 0;
      } else if constexpr (k == Kind::Int32 || k == Kind::Enum) {
        out = static_cast<M>(v.i);
      } else if constexpr (k == Kind::String) {
        if (v.ref == kNull)
          out.reset();
        else
          out = node(v.ref).text;
      } else if constexpr (k == Kind::Record) {
        out = shared<RecordOf<M>>(v.ref);
      } else if constexpr (k == Kind::RecordArray) {
        out = array<RecordOf<M>>(v.ref);
      } else if constexpr (k == Kind::BoolArray) {
        if (v.ref == kNull) return out.reset();
        const auto& values = node(v.ref).values;
        out.emplace(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) (*out)[i] = values[i] != 0;
      } else {
        if (v.ref == kNull) return out.reset();
        out = node(v.ref).values;
      }
    }

    template <class R>
    std::shared_ptr<R> shared(NodeRef r) {
      if (r == kNull) return {};
      auto& slot = memo_[static_cast<std::size_t>(r)];
      if (slot) return std::static_pointer_cast<R>(slot);
      auto p = std::make_shared<R>();
      slot = p;
      fill(r, *p);
      return p;
    }
    template <class R>
    std::optional<std::vector<std::shared_ptr<R>>> array(NodeRef r) {
      if (r == kNull) return std::nullopt;
      std::vector<std::shared_ptr<R>> out;
      out.reserve(node(r).elements.size());
      for (NodeRef e : node(r).elements) out.push_back(shared<R>(e));
      return out;
    }

    const Graph& g_;
    // Records already made, by node; small graphs need no allocation for it.
    std::array<std::shared_ptr<void>, 16> small_;
    std::vector<std::shared_ptr<void>> big_;
    std::shared_ptr<void>* memo_ = small_.data();
  };

  template <class R>
  static R extract(const Graph& graph) {
    R out;
    Extractor(graph).fill(graph.root, out);
    return out;
  }
};

}  // namespace sf::save
