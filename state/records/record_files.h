#pragma once
// Plain record structs, described with SF_RECORD (platform/engine/describe.h), in save files
// of the binary codec (platform/save).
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
#include "platform/engine/result.h"
#include "platform/save/small_map.h"

namespace sf::records {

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
constexpr save::Kind kindOf() {
  if constexpr (std::is_same_v<M, bool>) {
    return save::Kind::Bool;
  } else if constexpr (std::is_same_v<M, std::int32_t>) {
    return save::Kind::Int32;
  } else if constexpr (std::is_enum_v<M>) {
    static_assert(DescribedEnum<M>, "a saved enumeration is described with SF_ENUM");
    static_assert(sizeof(M) == 4, "saved enumerations are 32-bit");
    return save::Kind::Enum;
  } else if constexpr (std::is_same_v<M, std::optional<std::string>>) {
    return save::Kind::String;
  } else if constexpr (std::is_same_v<M, std::shared_ptr<RecordOf<M>>>) {
    return save::Kind::Record;
  } else if constexpr (std::is_same_v<M, std::optional<std::vector<bool>>>) {
    return save::Kind::BoolArray;
  } else if constexpr (std::is_same_v<M, std::optional<std::vector<std::int32_t>>>) {
    return save::Kind::Int32Array;
  } else if constexpr (std::is_same_v<M, std::optional<std::vector<std::shared_ptr<RecordOf<M>>>>>) {
    return save::Kind::RecordArray;
  } else {
    static_assert(detail::kNoKind<M>,
                  "a saved member is bool, std::int32_t, an SF_ENUM enumeration, std::optional<std::string>, "
                  "std::shared_ptr<record> or std::optional<std::vector<...>> of bool, std::int32_t or "
                  "std::shared_ptr<record>");
    return save::Kind::Int32;
  }
}

template <class Roots>
class RecordFiles;

template <class... Roots>
class RecordFiles<Types<Roots...>> {
 public:
  // Every record class the roots reach, and the enumerations they use.
  static const save::Schema& schema() {
    static const save::Schema s = makeSchema();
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
  static save::Graph toGraph(const R& root, std::string_view library) {
    Builder b(library);
    b.g.nodes.reserve(8);
    b.g.root = b.build(root);
    return std::move(b.g);
  }

  template <class R>
  static Result<R> fromGraph(const save::Graph& graph) {
    if (auto st = save::validate(graph); !st) return st.error();
    // Members are taken by position: every class must be this schema's own.
    for (const auto& n : graph.nodes) {
      if ((n.kind == save::NodeKind::Record || n.kind == save::NodeKind::RecordArray) && !schema().owns(n.cls))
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

  // The bytes of the file at `path` (named in errors) that holds the record.
  template <class R>
  static Result<std::vector<std::uint8_t>> fileBytes(const std::string& path, const R& root, std::string_view library) {
    std::vector<std::uint8_t> bytes;
    auto st = save::encode(toGraph(root, library), bytes);
    if (!st) {
      auto e = st.error();
      e.file = path;
      return e;
    }
    return bytes;
  }

  // Replaces the file atomically with the encoded record.
  template <class R>
  static Status saveFile(const std::string& path, const R& root, std::string_view library,
                         const save::AtomicWriteOptions& options) {
    auto bytes = fileBytes(path, root, library);
    if (!bytes) return bytes.error();
    return save::writeFileAtomic(path, *bytes, options);
  }

  // As saveFile, through the save thread (save::writeFileSoon): a failure of the write itself
  // comes later, from save::takeWriteFailures.
  template <class R>
  static Status saveFileSoon(const std::string& path, const R& root, std::string_view library) {
    auto bytes = fileBytes(path, root, library);
    if (!bytes) return bytes.error();
    save::writeFileSoon(path, std::move(*bytes));
    return {};
  }

  // Reads and decodes the file; a missing file is an error of kind NotFound.
  template <class R>
  static Result<R> loadFile(const std::string& path) {
    auto bytes = save::readFile(path);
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

  static save::Schema makeSchema() {
    save::Schema s;
    std::vector<std::string> enums;
    std::vector<std::vector<std::pair<std::string, std::int32_t>>> enumerators;
    forEachRecord([&]<class R>() {
      checkMemberOrder<R>();
      std::vector<save::MemberSchema> members;
      std::apply(
          [&](auto... m) {
            auto one = [&]<class M>(const char* name) {
              constexpr save::Kind k = kindOf<M>();
              if constexpr (k == save::Kind::Enum) {
                if (std::find(enums.begin(), enums.end(), typeOf<M>()) == enums.end()) {
                  enums.push_back(typeOf<M>());
                  auto& named = enumerators.emplace_back();
                  for (const auto& [n, v] : enumValues<M>().values) named.emplace_back(n, static_cast<std::int32_t>(v));
                }
              }
              members.push_back(save::MemberSchema{name, k, typeOf<M>()});
            };
            (one.template operator()<typename detail::MemberType<decltype(m.member)>::type>(m.name), ...);
          },
          R::members());
      s.addClass(R::kTypeName, std::move(members));
    });
    for (std::size_t i = 0; i < enums.size(); ++i) s.addEnum(enums[i], std::move(enumerators[i]));
    return s;
  }

  // The class of R in schema(), looked up once.
  template <class R>
  static const save::ClassSchema* classOf() {
    static const save::ClassSchema* const c = schema().find(R::kTypeName);
    return c;
  }

  class Builder {
   public:
    explicit Builder(std::string_view library) { g.library = library; }

    save::Graph g;

    template <class R>
    save::NodeRef build(const R& r) {
      static constexpr auto kMembers = R::members();
      const save::NodeRef self = g.add(save::Node{save::NodeKind::Record, classOf<R>(), {}, {}, {}, {}});
      std::vector<save::Value> members;
      members.reserve(kMemberCount<R>);
      std::apply([&](const auto&... m) { (members.push_back(value(r.*(m.member))), ...); }, kMembers);
      g.nodes[static_cast<std::size_t>(self)].members = std::move(members);
      return self;
    }

   private:
    template <class M>
    save::Value value(const M& v) {
      constexpr save::Kind k = kindOf<M>();
      if constexpr (k == save::Kind::Bool)
        return save::Value{v ? 1 : 0, save::kNull};
      else if constexpr (k == save::Kind::Int32 || k == save::Kind::Enum)
        return save::Value{static_cast<std::int32_t>(v), save::kNull};
      else if constexpr (k == save::Kind::String)
        return save::Value{0, string(v)};
      else if constexpr (k == save::Kind::Record)
        return save::Value{0, shared(v)};
      else if constexpr (k == save::Kind::RecordArray)
        return save::Value{0, array(v)};
      else
        return save::Value{0, values(k == save::Kind::BoolArray ? save::NodeKind::BoolArray : save::NodeKind::Int32Array, v)};
    }

    template <class R>
    save::NodeRef shared(const std::shared_ptr<R>& p) {
      if (!p) return save::kNull;
      if (const save::NodeRef* known = memo_.find(p.get())) return *known;
      const save::NodeRef n = build(*p);
      memo_.insert(p.get(), n);
      return n;
    }

    template <class R>
    save::NodeRef array(const std::optional<std::vector<std::shared_ptr<R>>>& a) {
      if (!a) return save::kNull;
      const save::NodeRef self = g.add(save::Node{save::NodeKind::RecordArray, classOf<R>(), {}, {}, {}, {}});
      std::vector<save::NodeRef> elements;
      elements.reserve(a->size());
      for (const auto& e : *a) elements.push_back(shared(e));
      g.nodes[static_cast<std::size_t>(self)].elements = std::move(elements);
      return self;
    }

    template <class X>
    save::NodeRef values(save::NodeKind kind, const std::optional<std::vector<X>>& a) {
      if (!a) return save::kNull;
      save::Node n{kind, nullptr, {}, {}, {}, {}};
      n.values.assign(a->begin(), a->end());
      return g.add(std::move(n));
    }

    save::NodeRef string(const std::optional<std::string>& s) {
      if (!s) return save::kNull;
      if (const save::NodeRef* known = strings_.find(std::string_view(*s))) return *known;
      save::Node n{save::NodeKind::String, nullptr, {}, save::isValidUtf8(*s) ? *s : save::repairUtf8(*s), {}, {}};
      const save::NodeRef r = g.add(std::move(n));
      strings_.insert(std::string_view(*s), r);
      return r;
    }

    save::SmallMap<const void*, save::NodeRef> memo_;
    // Keys view the caller's strings, which outlive the build.
    save::SmallMap<std::string_view, save::NodeRef> strings_;
  };

  class Extractor {
   public:
    explicit Extractor(const save::Graph& g) : g_(g) {
      if (g.nodes.size() > small_.size()) {
        big_.resize(g.nodes.size());
        memo_ = big_.data();
      }
    }

    template <class R>
    void fill(save::NodeRef r, R& out) {
      static constexpr auto kMembers = R::members();
      const auto& m = node(r).members;
      std::size_t i = 0;
      std::apply([&](const auto&... d) { (read(m[i++], out.*(d.member)), ...); }, kMembers);
    }

   private:
    const save::Node& node(save::NodeRef r) const { return g_.nodes[static_cast<std::size_t>(r)]; }

    template <class M>
    void read(const save::Value& v, M& out) {
      constexpr save::Kind k = kindOf<M>();
      if constexpr (k == save::Kind::Bool) {
        out = v.i != 0;
      } else if constexpr (k == save::Kind::Int32 || k == save::Kind::Enum) {
        out = static_cast<M>(v.i);
      } else if constexpr (k == save::Kind::String) {
        if (v.ref == save::kNull)
          out.reset();
        else
          out = node(v.ref).text;
      } else if constexpr (k == save::Kind::Record) {
        out = shared<RecordOf<M>>(v.ref);
      } else if constexpr (k == save::Kind::RecordArray) {
        out = array<RecordOf<M>>(v.ref);
      } else if constexpr (k == save::Kind::BoolArray) {
        if (v.ref == save::kNull) return out.reset();
        const auto& values = node(v.ref).values;
        out.emplace(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) (*out)[i] = values[i] != 0;
      } else {
        if (v.ref == save::kNull) return out.reset();
        out = node(v.ref).values;
      }
    }

    template <class R>
    std::shared_ptr<R> shared(save::NodeRef r) {
      if (r == save::kNull) return {};
      auto& slot = memo_[static_cast<std::size_t>(r)];
      if (slot) return std::static_pointer_cast<R>(slot);
      auto p = std::make_shared<R>();
      slot = p;
      fill(r, *p);
      return p;
    }
    template <class R>
    std::optional<std::vector<std::shared_ptr<R>>> array(save::NodeRef r) {
      if (r == save::kNull) return std::nullopt;
      std::vector<std::shared_ptr<R>> out;
      out.reserve(node(r).elements.size());
      for (save::NodeRef e : node(r).elements) out.push_back(shared<R>(e));
      return out;
    }

    const save::Graph& g_;
    // Records already made, by node; small graphs need no allocation for it.
    std::array<std::shared_ptr<void>, 16> small_;
    std::vector<std::shared_ptr<void>> big_;
    std::shared_ptr<void>* memo_ = small_.data();
  };

  template <class R>
  static R extract(const save::Graph& graph) {
    R out;
    Extractor(graph).fill(graph.root, out);
    return out;
  }
};

}  // namespace sf::records
