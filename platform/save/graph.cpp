/*
 * Keeps the table of classes a save may hold and checks object graphs against their classes.
 * Adding a class or enum goes through put, which renders its header bytes once with wireOf and
 * then rebuilds the hash table that wireAt uses to recognise a class name at the start of raw
 * bytes. The UTF-8 checks serve both sides: they decide whether a class's names are usable and
 * whether a graph's strings pass. validate relies on the classes the nodes point to, not on a
 * Schema, and stops at the first fault with a message naming the object.
 */
#include "platform/save/graph.h"

#include "platform/save/nrbf_records.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace sf::save {

std::string_view kindName(Kind kind) {
  switch (kind) {
    case Kind::Int32: return "int";
    case Kind::Bool: return "bool";
    case Kind::String: return "string";
    case Kind::Record: return "record";
    case Kind::BoolArray: return "bool[]";
    case Kind::Int32Array: return "int[]";
    case Kind::RecordArray: return "record[]";
    case Kind::Enum: return "enum";
  }
  // Reached only by a value outside the enumeration; there is no default case, so a compiler can
  // warn when a new kind is left out.
  return "?";
}

namespace {

// Writes seven bits per byte, lowest first, with the top bit set on each byte but the last. 300
// (0x12C) becomes AC 02: the low seven bits with the mark, then 300 >> 7 = 2. Zero still gives one
// byte.
void putLength(std::string& out, std::size_t n) {
  auto u = static_cast<std::uint32_t>(n);
  while (u >= 0x80) {
    out.push_back(static_cast<char>(u | 0x80));
    u >>= 7;
  }
  out.push_back(static_cast<char>(u));
}

// Lowest byte first whatever the host's byte order, because it shifts instead of copying memory.
void putI32(std::string& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>(v >> (8 * k)));
}

// Mirrors the writer's class header: count, names, binary types, type infos, library.
Schema::Wire wireOf(const ClassSchema& c) {
  Schema::Wire w;
  w.cls = &c;
  // The member count is written as a signed 32-bit number, hence the upper bound. An unusable wire
  // is still built in full; put only keeps it out of the lookup table.
  w.usable = isValidUtf8(c.name) && c.members.size() <= 0x7FFFFFFF;
  putLength(w.name, c.name.size());
  w.name += c.name;
  auto& b = w.bytes;
  // Notes the offset before writing four zero bytes, so a library id can be put there, or skipped
  // in a compare, without parsing the header again.
  auto library = [&] {
    w.libraryAt.push_back(static_cast<std::uint32_t>(b.size()));
    putI32(b, 0);
  };
  putI32(b, static_cast<std::uint32_t>(c.members.size()));
  for (const auto& m : c.members) {
    w.usable = w.usable && isValidUtf8(m.name) && isValidUtf8(m.type);
    putLength(b, m.name.size());
    b += m.name;
  }
  // Binary types for all members come first and their type infos in a second pass, so the two
  // loops must keep the same member order.
  for (const auto& m : c.members) {
    switch (m.kind) {
      case Kind::Int32:
      case Kind::Bool: b.push_back(nrbf::Primitive); break;
      case Kind::String: b.push_back(nrbf::String); break;
      case Kind::BoolArray: case Kind::Int32Array: b.push_back(nrbf::PrimitiveArray); break;
      default: b.push_back(nrbf::Class); break;
    }
  }
  for (const auto& m : c.members) {
    switch (m.kind) {
      case Kind::Int32: case Kind::Int32Array: b.push_back(nrbf::Int32); break;
      case Kind::Bool: case Kind::BoolArray: b.push_back(nrbf::Boolean); break;
      // A string's binary type says everything, so it adds no bytes here.
      case Kind::String: break;
      case Kind::Record:
      case Kind::Enum:
        putLength(b, m.type.size());
        b += m.type;
        library();
        break;
      case Kind::RecordArray:
        // The length counts the two characters of "[]" that follow the element class's name.
        putLength(b, m.type.size() + 2);
        b += m.type;
        b += "[]";
        library();
        break;
    }
  }
  // The class's own library id closes the header, after those of its members, so libraryAt has at
  // least one entry.
  library();
  w.usualBytes = b;
  // Same length as `bytes`, with each four-byte hole filled: id 2 goes in as 02 00 00 00.
  for (const std::uint32_t at : w.libraryAt)
    for (int k = 0; k < 4; ++k) w.usualBytes[at + k] = static_cast<char>(std::uint32_t(Schema::Wire::kUsualLibrary) >> (8 * k));
  return w;
}

}  // namespace

ClassSchema& Schema::put(std::string name, std::vector<MemberSchema> members, bool isEnum) {
  std::size_t i = 0;
  while (i < classes_.size() && classes_[i].name != name) ++i;
  if (i == classes_.size()) {
    // Taken before the push, i equals the old size and so is the new class's place; wires_ grows
    // in the same step to keep both deques parallel.
    classes_.push_back(ClassSchema{std::move(name), {}, false, {}, static_cast<std::uint32_t>(i)});
    wires_.emplace_back();
  }
  ClassSchema& c = classes_[i];
  // A class of a known name is overwritten in its slot, so its index and address stay the same and
  // pointers handed out earlier now see the new members.
  c.members = std::move(members);
  c.isEnum = isEnum;
  wires_[i] = wireOf(c);
  // Heads are numbered by position and chained by those numbers, so the whole table is rebuilt on
  // each change rather than patched.
  heads_.clear();
  buckets_.assign(buckets_.size(), -1);
  for (const Wire& w : wires_) {
    if (!w.usable) continue;
    const auto size = static_cast<std::uint32_t>(w.name.size());
    // The size includes the length prefix: class "ab" is written as 02 61 62, so its size is 3 and
    // its mask 0xFFFFFF. Shifting by 32 bits would be undefined, hence the separate case for four
    // bytes and more.
    Head h{0, size >= 4 ? ~0u : (1u << (8 * size)) - 1, size, -1, 0, 0, &w};
    std::memcpy(&h.start, w.name.data(), std::min<std::size_t>(4, size));
    const std::size_t more = size > 4 ? std::min<std::size_t>(8, size - 4) : 0;
    std::memcpy(&h.more, w.name.data() + 4, more);
    // A name of 9 bytes as written has 5 past the first four, giving a mask of 40 one bits. Eight
    // bytes need their own case because a shift by 64 is undefined.
    h.moreMask = more == 8 ? ~0ull : (std::uint64_t{1} << (8 * more)) - 1;
    heads_.push_back(h);
  }
  // Chained by bucket, the first added first.
  for (std::size_t k = heads_.size(); k-- > 0;) {
    // A shorter name fills only part of `start`; in a file the other bytes hold whatever follows
    // it, so hashing all four would pick an arbitrary bucket. wireAt scans these apart.
    if (heads_[k].size < 4) continue;
    std::int32_t& first = buckets_[bucketOf(heads_[k].start)];
    heads_[k].next = first;
    first = static_cast<std::int32_t>(k);
  }
  return c;
}

const ClassSchema& Schema::addClass(std::string name, std::vector<MemberSchema> members) {
  return put(std::move(name), std::move(members), false);
}

const ClassSchema& Schema::addEnum(std::string name, std::vector<std::pair<std::string, std::int32_t>> enumerators) {
  // An enum is treated as a class with the single Int32 member value__, so wireOf needs no case of
  // its own for it.
  ClassSchema& c = put(std::move(name), {MemberSchema{"value__", Kind::Int32, {}}}, true);
  c.enumerators = std::move(enumerators);
  return c;
}

namespace {
// Names differ mostly in length or in their first letters: those are looked at first.
bool sameName(const std::string& a, std::string_view b) {
  // The empty test must come before b[0]; equal sizes keep memcmp inside both strings.
  return a.size() == b.size() && (b.empty() || (a[0] == b[0] && std::memcmp(a.data(), b.data(), b.size()) == 0));
}
}  // namespace

const ClassSchema* Schema::find(std::string_view name) const {
  for (const auto& c : classes_)
    if (sameName(c.name, name)) return &c;
  return nullptr;
}

const Schema::Wire* Schema::findWire(std::string_view name) const {
  for (const auto& w : wires_)
    if (sameName(w.cls->name, name)) return &w;
  return nullptr;
}

// At most one class can match: the length comes first and names are unique, so no written name is
// the beginning of another.
const Schema::Wire* Schema::wireAt(std::span<const std::uint8_t> bytes) const {
  std::uint32_t start4 = 0;
  if (bytes.size() >= 4)
    std::memcpy(&start4, bytes.data(), 4);
  else
    std::memcpy(&start4, bytes.data(), bytes.size());
  // Names of four bytes and more (length included) are found by their start at once; shorter
  // ones, rare, by a look at each.
  for (std::int32_t k = buckets_[bucketOf(start4)]; k >= 0; k = heads_[std::size_t(k)].next) {
    const Head& h = heads_[std::size_t(k)];
    // The size test also keeps the compare of the tail below within `bytes`.
    if (h.start != start4 || bytes.size() < h.size) continue;
    if (h.size > 4) {
      std::uint64_t more = 0;
      if (bytes.size() >= 12)
        std::memcpy(&more, bytes.data() + 4, 8);
      else
        std::memcpy(&more, bytes.data() + 4, bytes.size() - 4);
      // Masks off bytes past the name before comparing. For a name of 12 bytes or fewer this
      // settles the match without memcmp.
      if ((more & h.moreMask) != h.more) continue;
      if (h.size > 12 && std::memcmp(bytes.data() + 12, h.wire->name.data() + 12, h.size - 12) != 0) continue;
    }
    return h.wire;
  }
  for (const Head& h : heads_)
    if (h.size < 4 && (start4 & h.mask) == h.start && bytes.size() >= h.size) return h.wire;
  return nullptr;
}

// Compares addresses, not names: a class of the same name from another schema is not owned.
bool Schema::owns(const ClassSchema* cls) const {
  for (const auto& c : classes_)
    if (&c == cls) return true;
  return false;
}

namespace {

// Length of the valid sequence at s[i], or 0.
std::size_t sequenceAt(std::string_view s, std::size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  const unsigned c = p[i];
  if (c < 0x80) return 1;
  std::size_t len;
  unsigned cp;
  // C0 and C1 could only start overlong forms and F5 upwards only values past U+10FFFF, so they
  // fall through to 0, as does a lone continuation byte.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (n - i < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((p[i + k] & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (p[i + k] & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

}  // namespace

bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  // Names and most texts are ASCII: skip it eight bytes at a time.
  for (std::uint64_t w; i + 8 <= s.size(); i += 8) {
    std::memcpy(&w, s.data() + i, 8);
    // Any top bit set means a non-ASCII byte among the eight; i stays at the start of the block
    // and the next loop steps up to that byte.
    if (w & 0x8080808080808080ull) break;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  while (i < s.size()) {
    const std::size_t len = sequenceAt(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string repairUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = sequenceAt(s, i);
    if (len == 0) {
      // Only one input byte is skipped, so the bytes after it are tried afresh: ED A0 80, a
      // surrogate, becomes three U+FFFD. Each is three bytes long, so the result can outgrow the
      // reserved size.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out;
}

namespace {

// The default also takes Int32, Bool and Enum, which have no node; validate skips those before
// asking.
NodeKind nodeKindFor(Kind k) {
  switch (k) {
    case Kind::String: return NodeKind::String;
    case Kind::BoolArray: return NodeKind::BoolArray;
    case Kind::Int32Array: return NodeKind::Int32Array;
    case Kind::RecordArray: return NodeKind::RecordArray;
    default: return NodeKind::Record;
  }
}

// Gives texts such as "object #3 (Foo[])". n must be in range, which validate checks before naming
// a referred object.
std::string where(const Graph& g, NodeRef n) {
  const Node& node = g.nodes[static_cast<std::size_t>(n)];
  std::string s = "object #" + std::to_string(n);
  if (node.cls) s += " (" + node.cls->name + (node.kind == NodeKind::RecordArray ? "[])" : ")");
  return s;
}

}  // namespace

Status validate(const Graph& g) {
  const auto count = static_cast<NodeRef>(g.nodes.size());
  auto inRange = [&](NodeRef r) { return r >= 0 && r < count; };
  if (!inRange(g.root)) return invalidError("the root is not an object of the graph");
  const Node& root = g.nodes[static_cast<std::size_t>(g.root)];
  if (root.kind != NodeKind::Record || !root.cls || root.cls->isEnum)
    return invalidError("the root is not a record");

  // Walks the nodes by index and never follows references, so cycles and shared objects are fine,
  // and nodes the root does not reach are checked too.
  for (NodeRef n = 0; n < count; ++n) {
    const Node& node = g.nodes[static_cast<std::size_t>(n)];
    switch (node.kind) {
      case NodeKind::String:
        if (!isValidUtf8(node.text)) return invalidError(where(g, n) + ": string is not valid UTF-8");
        break;
      case NodeKind::BoolArray:
        for (auto v : node.values)
          if (v != 0 && v != 1) return invalidError(where(g, n) + ": bool value other than 0 or 1");
        break;
      case NodeKind::Int32Array:
        break;
      case NodeKind::RecordArray:
        if (!node.cls || node.cls->isEnum) return invalidError(where(g, n) + ": array without a record class");
        for (NodeRef e : node.elements) {
          if (e == kNull) continue;
          if (!inRange(e)) return invalidError(where(g, n) + ": element refers to a missing object");
          const Node& t = g.nodes[static_cast<std::size_t>(e)];
          // Classes are matched by name, so nodes may point to different ClassSchema objects of
          // the same name.
          if (t.kind != NodeKind::Record || !t.cls || t.cls->name != node.cls->name)
            return invalidError(where(g, n) + ": element " + where(g, e) + " is not a " + node.cls->name);
        }
        break;
      case NodeKind::Record: {
        // An enum is held as a number in its owner's Value, never as a node of its own.
        if (!node.cls || node.cls->isEnum) return invalidError(where(g, n) + ": record without a class");
        const auto& ms = node.cls->members;
        // Must precede the loop, which indexes node.members by the class's member positions.
        if (node.members.size() != ms.size())
          return invalidError(where(g, n) + ": has " + std::to_string(node.members.size()) + " members, its class " +
                              std::to_string(ms.size()));
        for (std::size_t i = 0; i < ms.size(); ++i) {
          const MemberSchema& m = ms[i];
          const Value& v = node.members[i];
          if (m.kind == Kind::Bool && v.i != 0 && v.i != 1)
            return invalidError(where(g, n) + ": member '" + m.name + "' is a bool other than 0 or 1");
          // These kinds live in Value::i, so their ref is not looked at.
          if (m.kind == Kind::Int32 || m.kind == Kind::Bool || m.kind == Kind::Enum) continue;
          if (v.ref == kNull) continue;
          if (!inRange(v.ref)) return invalidError(where(g, n) + ": member '" + m.name + "' refers to a missing object");
          const Node& t = g.nodes[static_cast<std::size_t>(v.ref)];
          bool fits = t.kind == nodeKindFor(m.kind);
          // Only records and record arrays carry a class; for strings and primitive arrays the
          // node kind alone decides.
          if (fits && (m.kind == Kind::Record || m.kind == Kind::RecordArray)) fits = t.cls && t.cls->name == m.type;
          if (!fits)
            return invalidError(where(g, n) + ": member '" + m.name + "' refers to " + where(g, v.ref) + ", expected " +
                                std::string(kindName(m.kind)) + (m.type.empty() ? "" : " " + m.type));
        }
        break;
      }
    }
  }
  return {};
}

}  // namespace sf::save
