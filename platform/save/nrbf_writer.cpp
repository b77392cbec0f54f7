/*
 * Writes a validated graph as a save stream. The root goes first, and each record or array met by
 * reference gets an id and joins a queue, which is worked off in order; strings are written inside
 * the record that first uses them. All ids come from one counter, so the order of the calls that
 * draw numbers decides the bytes and must not change. The output goes into the caller's vector
 * through a cursor, with spare room that is trimmed at the end.
 */
#include <algorithm>
#include <cstring>
#include <memory_resource>
#include <utility>

#include "platform/save/nrbf.h"
#include "platform/save/nrbf_records.h"

namespace sf::save {
namespace {

using namespace nrbf;

class Writer {
 public:
  // Starts at the current end of `out`, so what the vector already holds is kept. `ids_` has one
  // slot per node, where 0 means that no id has been given yet.
  Writer(const Graph& g, std::vector<std::uint8_t>& out)
      : g_(g), out_(out), pos_(out.size()), ids_(g.nodes.size(), 0, &pool_) {
    queue_.reserve(g.nodes.size());
    meta_.reserve(8);
    // Sized up front and trimmed at the end, so that writes are plain stores.
    out_.resize(std::max(out_.capacity(), pos_ + 256));
  }

  void run() {
    u8(SerializedStreamHeader);
    // The root takes number 1 and the library 2, so the next number drawn is 3. Both have to be
    // drawn in this order, before any object is written.
    const std::int32_t rootId = idOf(g_.root).first;
    i32(rootId);
    i32(-1);
    i32(1);
    i32(0);
    // The library id comes from the same sequence, handed out when the root is written.
    libId_ = nextId(kLibrary).first;
    u8(BinaryLibrary);
    i32(libId_);
    str(g_.library);
    queue_.push_back(g_.root);
    // Goes by index because writeObject() appends to the queue while the loop runs. An object is
    // queued only when its id is new, so cycles come to an end.
    for (std::size_t head = 0; head < queue_.size(); ++head) writeObject(queue_[head]);
    u8(MessageEnd);
    out_.resize(pos_);
  }

 private:
  static constexpr NodeRef kLibrary = -2;
  static constexpr NodeRef kNone = -3;

  // Mirrors the reference writer's id handout: every lookup but a repeat of the
  // previous one uses up a number, whether or not the object was new.
  std::pair<std::int32_t, bool> nextId(NodeRef n) {
    // A direct repeat costs no number. Otherwise one is lost even for a known object: if A has 3
    // and B has 4, looking up A again returns 3 but uses up 5, and the next new object gets 6.
    if (n == prev_) return {prevId_, false};
    const std::int32_t candidate = nextNumber_++;
    std::int32_t id;
    bool isNew;
    if (n == kLibrary) {
      id = candidate;
      isNew = true;
    } else {
      auto& slot = ids_[static_cast<std::size_t>(n)];
      isNew = slot == 0;
      if (isNew) slot = candidate;
      id = slot;
    }
    prev_ = n;
    prevId_ = id;
    return {id, isNew};
  }
  std::pair<std::int32_t, bool> idOf(NodeRef n) { return nextId(n); }
  // Value types get a negative id and never become the "previous" object.
  std::int32_t valueTypeId() { return -(nextNumber_++); }

  // Writes a reference and leaves the object itself for later; only the first reference to it puts
  // it in the queue.
  void schedule(NodeRef n) {
    auto [id, isNew] = nextId(n);
    if (isNew) queue_.push_back(n);
    u8(MemberReference);
    i32(id);
  }

  void writeObject(NodeRef n) {
    const Node& node = g_.nodes[static_cast<std::size_t>(n)];
    // The id was given when the object was queued; asking nextId() again could use up a number and
    // shift all later ids.
    const std::int32_t id = ids_[static_cast<std::size_t>(n)];
    switch (node.kind) {
      case NodeKind::Record:
        writeRecord(node, id);
        break;
      case NodeKind::String:  // only reachable as a root, which validate() refuses
        break;
      case NodeKind::BoolArray:
        u8(ArraySinglePrimitive);
        i32(id);
        i32(static_cast<std::int32_t>(node.values.size()));
        u8(Boolean);
        for (auto v : node.values) u8(static_cast<std::uint8_t>(v));
        break;
      case NodeKind::Int32Array:
        u8(ArraySinglePrimitive);
        i32(id);
        i32(static_cast<std::int32_t>(node.values.size()));
        u8(Int32);
        for (auto v : node.values) i32(v);
        break;
      case NodeKind::RecordArray: {
        u8(BinaryArray);
        i32(id);
        u8(0);  // single-dimension
        i32(1);
        i32(static_cast<std::int32_t>(node.elements.size()));
        u8(Class);
        str(node.cls->name);
        i32(libId_);
        std::int32_t nulls = 0;
        for (NodeRef e : node.elements) {
          if (e == kNull) {
            ++nulls;
            continue;
          }
          // The nulls counted so far stand before this element, so they have to be written first.
          flushNulls(nulls);
          schedule(e);
        }
        flushNulls(nulls);
        break;
      }
    }
  }

  // Picks the record by run length: 1 has its own, 2 to 255 fit a one-byte count, and 256 or more
  // take an int32. Zero writes nothing, so it can be called before every element. The count is
  // reset for the next run.
  void flushNulls(std::int32_t& nulls) {
    if (nulls == 1) {
      u8(ObjectNull);
    } else if (nulls > 1 && nulls < 256) {
      u8(ObjectNullMultiple256);
      u8(static_cast<std::uint8_t>(nulls));
    } else if (nulls >= 256) {
      u8(ObjectNullMultiple);
      i32(nulls);
    }
    nulls = 0;
  }

  // Class header: full metadata the first time a class is met, its id later.
  void classHeader(const ClassSchema& cls, std::int32_t id) {
    for (const auto& [c, metaId] : meta_) {
      if (c == &cls) {
        u8(ClassWithId);
        i32(id);
        i32(metaId);
        return;
      }
    }
    // The metadata is known by the id of the first object of its class; later objects of that
    // class give this id instead of repeating the members.
    meta_.emplace_back(&cls, id);
    u8(ClassWithMembersAndTypes);
    i32(id);
    str(cls.name);
    i32(static_cast<std::int32_t>(cls.members.size()));
    for (const auto& m : cls.members) str(m.name);
    for (const auto& m : cls.members) u8(binaryType(m.kind));
    for (const auto& m : cls.members) {
      switch (m.kind) {
        case Kind::Int32: u8(Int32); break;
        case Kind::Bool: u8(Boolean); break;
        case Kind::BoolArray: u8(Boolean); break;
        case Kind::Int32Array: u8(Int32); break;
        case Kind::String: break;
        case Kind::Record:
        case Kind::Enum:
          str(m.type);
          i32(libId_);
          break;
        // Here the type is named after the array, so "[]" is added to the element name; the array
        // record itself gives the bare name.
        case Kind::RecordArray:
          strArray(m.type);
          i32(libId_);
          break;
      }
    }
    i32(libId_);
  }

  static std::uint8_t binaryType(Kind k) {
    switch (k) {
      case Kind::Int32:
      case Kind::Bool: return Primitive;
      case Kind::String: return String;
      case Kind::BoolArray:
      case Kind::Int32Array: return PrimitiveArray;
      default: return Class;
    }
  }

  void writeRecord(const Node& node, std::int32_t id) {
    const ClassSchema& cls = *node.cls;
    classHeader(cls, id);
    for (std::size_t i = 0; i < cls.members.size(); ++i) {
      const MemberSchema& m = cls.members[i];
      const Value& v = node.members[i];
      switch (m.kind) {
        case Kind::Int32: i32(v.i); break;
        case Kind::Bool: u8(v.i ? 1 : 0); break;
        case Kind::Enum: {
          // Drawn for every enum value, also when its metadata is already written, since each
          // value is a record with an id of its own.
          const std::int32_t eid = valueTypeId();
          enumHeader(m.type, eid);
          i32(v.i);
          break;
        }
        case Kind::String: {
          if (v.ref == kNull) {
            u8(ObjectNull);
            break;
          }
          // The first use of a string writes it in place, so strings never enter the queue; later
          // uses refer to its id.
          auto [sid, isNew] = nextId(v.ref);
          if (isNew) {
            u8(BinaryObjectString);
            i32(sid);
            str(g_.nodes[static_cast<std::size_t>(v.ref)].text);
          } else {
            u8(MemberReference);
            i32(sid);
          }
          break;
        }
        default:
          if (v.ref == kNull)
            u8(ObjectNull);
          else
            schedule(v.ref);
          break;
      }
    }
  }

  // Like classHeader(), but enums are known here only by the type name of a member. Two members
  // may hold equal names in different strings, so the text is compared, not the address. The
  // pointer kept here is to the schema's own string.
  void enumHeader(const std::string& name, std::int32_t id) {
    for (const auto& [n, metaId] : enumMeta_) {
      if (*n == name) {
        u8(ClassWithId);
        i32(id);
        i32(metaId);
        return;
      }
    }
    enumMeta_.emplace_back(&name, id);
    u8(ClassWithMembersAndTypes);
    i32(id);
    str(name);
    i32(1);
    str("value__");
    u8(Primitive);
    u8(Int32);
    i32(libId_);
  }

  // At least doubles, so the cost of copying stays spread out, and takes `pos_ + n` when a single
  // write needs more than that.
  [[gnu::noinline]] void grow(std::size_t n) { out_.resize(std::max(out_.size() * 2, pos_ + n)); }
  // The pointer is good only until the next claim, which may move the buffer.
  [[gnu::always_inline]] std::uint8_t* claim(std::size_t n) {
    if (out_.size() - pos_ < n) [[unlikely]]
      grow(n);
    std::uint8_t* p = out_.data() + pos_;
    pos_ += n;
    return p;
  }
  [[gnu::always_inline]] void u8(std::uint8_t b) { *claim(1) = b; }
  [[gnu::always_inline]] void i32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    std::uint8_t* p = claim(4);
    p[0] = static_cast<std::uint8_t>(u);
    p[1] = static_cast<std::uint8_t>(u >> 8);
    p[2] = static_cast<std::uint8_t>(u >> 16);
    p[3] = static_cast<std::uint8_t>(u >> 24);
  }
  void bytes(std::string_view s) {
    if (!s.empty()) std::memcpy(claim(s.size()), s.data(), s.size());
  }
  // Seven bits per byte, low group first, with the high bit set on all but the last: 300 becomes
  // AC 02. This is also the shortest form, the only one the reader accepts.
  void length(std::size_t n) {
    auto u = static_cast<std::uint32_t>(n);
    while (u >= 0x80) {
      u8(static_cast<std::uint8_t>(u | 0x80));
      u >>= 7;
    }
    u8(static_cast<std::uint8_t>(u));
  }
  void str(std::string_view s) {
    length(s.size());
    bytes(s);
  }
  void strArray(std::string_view s) {
    // The length covers the two brackets, so both pieces read back as one string.
    length(s.size() + 2);
    bytes(s);
    bytes("[]");
  }

  const Graph& g_;
  std::vector<std::uint8_t>& out_;
  std::size_t pos_;
  // The bookkeeping of a small graph fits on the stack.
  alignas(std::max_align_t) std::byte arena_[1024];
  std::pmr::monotonic_buffer_resource pool_{arena_, sizeof arena_};
  // Declared after the pool because the constructor already allocates from it, and members are set
  // up in the order they are declared.
  std::pmr::vector<std::int32_t> ids_;
  std::pmr::vector<NodeRef> queue_{&pool_};
  std::pmr::vector<std::pair<const ClassSchema*, std::int32_t>> meta_{&pool_};
  std::pmr::vector<std::pair<const std::string*, std::int32_t>> enumMeta_{&pool_};
  std::int32_t nextNumber_ = 1;
  NodeRef prev_ = kNone;
  std::int32_t prevId_ = 0;
  std::int32_t libId_ = 0;
};

}  // namespace

// Validation comes before the writer touches `out`, so a refused graph leaves the vector as it
// was. On success the stream is appended to it.
Status encode(const Graph& graph, std::vector<std::uint8_t>& out) {
  if (auto st = validate(graph); !st) return st;
  Writer(graph, out).run();
  return {};
}

Result<std::vector<std::uint8_t>> encode(const Graph& graph) {
  std::vector<std::uint8_t> out;
  out.reserve(512);
  if (auto st = encode(graph, out); !st) return st.error();
  return out;
}

}  // namespace sf::save
