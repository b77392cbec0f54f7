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
#include <memory_resource>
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
#include "platform/save/nrbf_out.h"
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

  // The file's bytes, written straight from the records: byte for byte what the graph writer
  // makes of toGraph(root).
  template <class R>
  static std::vector<std::uint8_t> encode(const R& root, std::string_view library) {
    std::vector<std::uint8_t> out;
    out.reserve(512);
    Writer(out).run(root, library);
    return out;
  }

  // Reads a file's bytes straight into the records; the root must be an R. `fileName` goes into
  // errors.
  template <class R>
  static Result<R> decode(std::span<const std::uint8_t> bytes, std::string_view fileName) {
    static const bool held = isMemberType(classOf<R>());
    // The reader sets every member, so the defaults (a new inventory's slot) are not made.
    R out = blank<R>();
    Assembler a(held ? nullptr : &out, classOf<R>());
    if (Status st = save::decode(bytes, schema(), fileName, R::kTypeName, a); !st) return st.error();
    if (a.rootInPlace()) return out;
    return a.template take<R>();
  }

  // The bytes of the file at `path` (named in errors) that holds the record.
  template <class R>
  static Result<std::vector<std::uint8_t>> fileBytes(const std::string&, const R& root, std::string_view library) {
    return encode(root, library);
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

  // An R whose members are all empty: what the reader fills, member by member.
  template <class R>
  static R blank() {
    return std::apply([](auto... m) { return R{typename detail::MemberType<decltype(m.member)>::type{}...}; },
                      R::members());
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

  // Records written as the graph writer writes their graph (platform/save/nrbf_writer.cpp):
  // breadth-first from the root, each object named as toGraph() makes it a node (a record by its
  // address, a string by its text, an array by the member that holds it), so that the ids come
  // out the same.
  class Writer {
   public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}

    template <class R>
    void run(const R& root, std::string_view library) {
      const std::int32_t rootId = ids_.next({&root, Key::record}).first;
      out_.header(rootId);
      out_.library(ids_.library({nullptr, Key::library}), library);
      queue_.push_back({&root, &Writer::template writeRecord<R>, rootId});
      for (std::size_t head = 0; head < queue_.size(); ++head) {
        const Job j = queue_[head];
        (this->*j.write)(j.object, j.id);
      }
      out_.end();
    }

   private:
    struct Key {
      const void* p = nullptr;
      enum What : std::uint8_t { record, string, array, library } what = record;
      bool operator==(const Key&) const = default;
      std::size_t hash() const { return std::hash<const void*>()(p) ^ what; }
    };
    struct Job {
      const void* object;
      void (Writer::*write)(const void*, std::int32_t);
      std::int32_t id;
    };

    template <class R>
    void writeRecord(const void* p, std::int32_t id) {
      static const save::Schema::Wire* const wire = schema().findWire(R::kTypeName);
      const R& r = *static_cast<const R*>(p);
      out_.classHeader(*classOf<R>(), id, wire);
      std::apply([&](const auto&... m) { (member(r.*(m.member)), ...); }, R::members());
    }

    template <class M>
    void member(const M& v) {
      constexpr save::Kind k = kindOf<M>();
      if constexpr (k == save::Kind::Bool) {
        out_.u8(v ? 1 : 0);
      } else if constexpr (k == save::Kind::Int32) {
        out_.i32(v);
      } else if constexpr (k == save::Kind::Enum) {
        static const std::string& name = schema().find(enumValues<M>().name)->name;
        out_.enumValue(name, ids_.valueType(), static_cast<std::int32_t>(v));
      } else if constexpr (k == save::Kind::String) {
        if (!v) return out_.null();
        // Equal texts are one object, named by the first of them.
        const std::string* first = &*v;
        if (const std::string* const* seen = strings_.find(std::string_view(*v)))
          first = *seen;
        else
          strings_.insert(std::string_view(*v), first);
        const auto [id, isNew] = ids_.next({first, Key::string});
        if (!isNew) return out_.reference(id);
        if (save::isValidUtf8(*v))
          out_.stringRecord(id, *v);
        else
          out_.stringRecord(id, save::repairUtf8(*v));
      } else if constexpr (k == save::Kind::Record) {
        if (!v) return out_.null();
        schedule({v.get(), Key::record}, &Writer::template writeRecord<RecordOf<M>>);
      } else {
        if (!v) return out_.null();
        schedule({&v, Key::array}, &Writer::template writeArray<M>);
      }
    }

    template <class M>
    void writeArray(const void* p, std::int32_t id) {
      const auto& a = **static_cast<const M*>(p);
      if constexpr (kindOf<M>() != save::Kind::RecordArray) {
        out_.primitiveArray(id, kindOf<M>() == save::Kind::BoolArray, a.begin(), a.end());
      } else {
        using X = RecordOf<M>;
        out_.recordArrayHeader(id, a.size(), classOf<X>()->name);
        std::int32_t nulls = 0;
        for (const auto& e : a) {
          if (!e) {
            ++nulls;
            continue;
          }
          out_.nulls(nulls);
          schedule({e.get(), Key::record}, &Writer::template writeRecord<X>);
        }
        out_.nulls(nulls);
      }
    }

    void schedule(const Key& k, void (Writer::*write)(const void*, std::int32_t)) {
      const auto [id, isNew] = ids_.next(k);
      if (isNew) queue_.push_back({k.p, write, id});
      out_.reference(id);
    }

    save::StreamOut out_;
    save::IdHandout<Key> ids_;
    save::SmallVec<Job, 16> queue_;
    // Keys view the caller's strings, which outlive the write.
    save::SmallMap<std::string_view, const std::string*> strings_;
  };

  // Records made as the reader meets their objects, each from its class's table of setters.
  // Whether some record holds a record of `cls`.
  static bool isMemberType(const save::ClassSchema* cls) {
    for (const save::ClassSchema& c : schema().classes())
      for (const save::MemberSchema& m : c.members)
        if ((m.kind == save::Kind::Record || m.kind == save::Kind::RecordArray) && m.type == cls->name) return true;
    return false;
  }

  class Assembler final : public save::Assembler {
   public:
    // The root record is read into `root`, when given, a record of `rootClass` that no record
    // holds (so that nothing else points at it).
    Assembler(void* root = nullptr, const save::ClassSchema* rootClass = nullptr) : root_(root), rootClass_(rootClass) {
      entries_.reserve(kSmall);
    }
    void record(Object o, const save::ClassSchema& cls, bool root) override {
      Entry& e = put(o);
      // The schema's records come first, in the order of classOps().
      e.ops = &classOps()[cls.index];
      if (root && root_ && &cls == rootClass_ && !inPlace_) {
        e.obj = root_;  // owned by the caller
        inPlace_ = true;
        return;
      }
      e.rec = e.ops->make();
      e.obj = e.rec.get();
    }
    bool rootInPlace() const { return inPlace_ && at(rootObject_).obj == root_; }
    void value(Object r, std::uint32_t member, std::int32_t v) override {
      Entry& e = at(r);
      e.ops->members[member].value(e.obj, v);
    }
    void null(Object r, std::uint32_t member) override {
      Entry& e = at(r);
      e.ops->members[member].null(e.obj);
    }
    void string(Object o, std::string_view text) override { put(o).text = text; }
    void values(Object o, save::NodeKind, std::span<const std::uint8_t> bytes, std::size_t count) override {
      Entry& e = put(o);
      e.bytes = bytes;
      e.count = count;
    }
    void recordArray(Object o, const save::ClassSchema&, std::size_t length) override {
      Entry& e = put(o);
      e.first = elements_.append(length, save::kNull);
      e.count = length;
    }
    void member(Object owner, std::uint32_t index, Object target, bool only) override {
      Entry& e = at(owner);
      at(target).only = only;
      e.ops->members[index].link(e.obj, *this, target);
    }
    void element(Object owner, std::uint32_t index, Object target, bool only) override {
      elements_[at(owner).first + index] = target;
      at(target).only = only;
    }
    void root(Object o) override { rootObject_ = o; }

    template <class R>
    R take() {
      Entry& r = at(rootObject_);
      // A hostile file may also refer to its root from inside: that copy stays whole.
      return r.rec.use_count() == 1 ? std::move(*static_cast<R*>(r.obj)) : *static_cast<const R*>(r.obj);
    }

   private:
    using Object = save::Assembler::Object;
    struct Entry;
    struct MemberOps {
      void (*value)(void* rec, std::int32_t v) = nullptr;       // Int32, Bool, Enum
      void (*link)(void* rec, Assembler& a, Object target) = nullptr;  // the others
      void (*null)(void* rec) = nullptr;
    };
    struct ClassOps {
      const save::ClassSchema* cls;
      std::shared_ptr<void> (*make)();
      std::vector<MemberOps> members;
    };
    struct Entry {
      const ClassOps* ops = nullptr;
      void* obj = nullptr;        // the record, whoever owns it
      std::shared_ptr<void> rec;  // its owner until the one link to it takes it
      bool only = false;          // one link names it, and takes it once
      std::string_view text;
      std::span<const std::uint8_t> bytes;
      std::size_t first = 0, count = 0;  // an array's elements in elements_, its length
    };

    static const std::vector<ClassOps>& classOps() {
      static const std::vector<ClassOps> ops = [] {
        std::vector<ClassOps> v;
        forEachRecord([&]<class R>() {
          v.push_back({classOf<R>(), [] { return std::shared_ptr<void>(std::make_shared<R>(blank<R>())); },
                       membersOf<R>(std::make_index_sequence<kMemberCount<R>>{})});
        });
        return v;
      }();
      return ops;
    }
    template <class R, std::size_t... I>
    static std::vector<MemberOps> membersOf(std::index_sequence<I...>) {
      return {memberOps<R, I>()...};
    }
    template <class R, std::size_t I>
    static MemberOps memberOps() {
      static constexpr auto kMember = std::get<I>(R::members()).member;
      using M = typename detail::MemberType<std::remove_const_t<decltype(kMember)>>::type;
      constexpr save::Kind k = kindOf<M>();
      MemberOps m;
      if constexpr (k == save::Kind::Bool)
        m.value = [](void* r, std::int32_t v) { static_cast<R*>(r)->*kMember = v != 0; };
      else if constexpr (k == save::Kind::Int32 || k == save::Kind::Enum)
        m.value = [](void* r, std::int32_t v) { static_cast<R*>(r)->*kMember = static_cast<M>(v); };
      else {
        m.link = [](void* r, Assembler& a, Object t) { a.fill(static_cast<R*>(r)->*kMember, a.at(t)); };
        m.null = [](void* r) { static_cast<R*>(r)->*kMember = M{}; };
      }
      return m;
    }

    // Each fills what the member holds already (its default) where it can: no allocation then.
    template <class X>
    static X& emptied(std::optional<X>& out) {
      if (!out) return out.emplace();
      out->clear();
      return *out;
    }
    void fill(std::optional<std::string>& out, const Entry& e) { emptied(out).assign(e.text); }
    template <class X>
    static std::shared_ptr<X> taken(Entry& e) {
      return e.only ? std::static_pointer_cast<X>(std::move(e.rec)) : std::static_pointer_cast<X>(e.rec);
    }
    template <class X>
    void fill(std::shared_ptr<X>& out, Entry& e) {
      out = taken<X>(e);
    }
    void fill(std::optional<std::vector<bool>>& out, const Entry& e) {
      emptied(out).resize(e.count);
      for (std::size_t i = 0; i < e.count; ++i) (*out)[i] = e.bytes[i] != 0;
    }
    void fill(std::optional<std::vector<std::int32_t>>& out, const Entry& e) {
      emptied(out).resize(e.count);
      for (std::size_t i = 0; i < e.count; ++i)
        (*out)[i] = static_cast<std::int32_t>(std::uint32_t{e.bytes[4 * i]} | (std::uint32_t{e.bytes[4 * i + 1]} << 8) |
                                              (std::uint32_t{e.bytes[4 * i + 2]} << 16) |
                                              (std::uint32_t{e.bytes[4 * i + 3]} << 24));
    }
    template <class X>
    void fill(std::optional<std::vector<std::shared_ptr<X>>>& out, const Entry& e) {
      auto& v = emptied(out);
      v.reserve(e.count);
      for (std::size_t i = 0; i < e.count; ++i) {
        const Object el = elements_[e.first + i];
        v.push_back(el == save::kNull ? nullptr : taken<X>(at(el)));
      }
    }

    Entry& put(Object o) {
      entries_.emplace_back();
      (void)o;  // the reader numbers its objects in order
      return entries_.back();
    }
    Entry& at(Object o) { return entries_[static_cast<std::size_t>(o)]; }
    const Entry& at(Object o) const { return entries_[static_cast<std::size_t>(o)]; }

    // A small file's objects fit on the stack.
    static constexpr std::size_t kSmall = 16;
    alignas(std::max_align_t) std::byte arena_[kSmall * sizeof(Entry)];
    std::pmr::monotonic_buffer_resource pool_{arena_, sizeof arena_};
    std::pmr::vector<Entry> entries_{&pool_};
    save::SmallVec<Object, 64> elements_;
    void* root_;
    const save::ClassSchema* rootClass_;
    bool inPlace_ = false;
    Object rootObject_ = save::kNull;
  };

  template <class R>
  static R extract(const save::Graph& graph) {
    R out;
    Extractor(graph).fill(graph.root, out);
    return out;
  }
};

}  // namespace sf::records
