// Index
//   texts        hex and quoted values for messages
//   TypeInfo     a class's metadata as the stream gave it
//   Label        what is being read, joined only when something fails
//   Reader       errors and primitive reads, the records, the references once every object is
//                known; readGraph at the end

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/save/nrbf.h"
#include "platform/save/nrbf_records.h"
#include "platform/save/small_map.h"

namespace sf::save {
namespace {

using namespace nrbf;

// Masks to the low byte, so the text is "0x" plus two digits and fits the buffer with its
// terminator: 17 gives 0x11.
std::string hex(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFFu);
  return buf;
}

std::string quoted(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('\'');
  out.append(s);
  out.push_back('\'');
  return out;
}

// Filled either from the stream (checkMembers) or from the schema (expected), so that the two can
// be compared field by field. Fields a type does not use keep 0 or an empty name on both sides and
// so compare equal. `library` stays out of that comparison; checkLibrary tests it against the
// declared id.
struct TypeInfo {
  std::uint8_t type = 0;
  std::uint8_t primitive = 0;
  std::string_view className;
  std::int32_t library = 0;
};

// What is being read, for messages; joined only when something fails.
struct Label {
  // Implicit on purpose of the calls: a literal can be passed straight to a read. Both
  // constructors keep pointers, so the text must outlive the label.
  Label(const char* a) : plain(a) {}
  Label(const std::string* a, const std::string* b) : first(a), second(b) {}
  std::string str() const {
    return plain ? std::string(plain) : joined(*first, *second);
  }
  static std::string joined(std::string_view a, std::string_view b) {
    std::string s(a);
    if (!b.empty()) {
      s += '.';
      s += b;
    }
    return s;
  }
  // Made for every read: three words, no more.
  const char* plain = nullptr;
  const std::string *first = nullptr, *second = nullptr;
};

using Object = Assembler::Object;

// Serves one stream: run() moves the error out at the end. The bool methods return false after
// fail() has stored an error, so a caller just passes the false on. Methods that take `at` get the
// offset of the record's type byte, which body() or record() has already consumed; messages count
// from there.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> b, const Schema& s, std::string_view file, Assembler& out)
      : b_(b), schema_(s), file_(file), out_(out) {}

  Status run(std::string_view rootClass) {
    // The order matters: the header gives the root id that record() compares with, body() fills
    // the id table that resolve() searches, and the root is handed over after all links. The first
    // stage to fail stops the rest, and has set `err_` by then.
    if (!header() || !body() || !resolve() || !checkRoot(rootClass)) return std::move(*err_);
    return {};
  }

 private:
  // ---- errors and primitive reads; every read checks what is left first ----
  bool fail(std::size_t at, std::string reason) {
    // The first error wins; a later one met while unwinding does not replace it.
    if (!err_) err_ = formatError(std::string(file_), at, std::move(reason));
    return false;
  }
  std::size_t left() const { return b_.size() - pos_; }
  [[gnu::always_inline]] bool need(std::size_t n, const Label& what) {
    // Compares with what is left instead of adding `n` to the position, so a huge length from the
    // stream cannot wrap the sum.
    if (left() >= n) [[likely]]
      return true;
    return endsInside(what);
  }
  [[gnu::noinline]] bool endsInside(const Label& what) { return fail(pos_, "file ends inside " + what.str()); }
  [[gnu::always_inline]] bool u8(std::uint8_t& v, const Label& what) {
    if (!need(1, what)) return false;
    v = b_[pos_++];
    return true;
  }
  [[gnu::always_inline]] bool i32(std::int32_t& v, const Label& what) {
    if (!need(4, what)) return false;
    // One load: files are little-endian, as both our targets are.
    std::uint32_t u;
    // A copy and not a cast, because the value may stand at an unaligned address.
    std::memcpy(&u, b_.data() + pos_, 4);
    if constexpr (std::endian::native == std::endian::big) u = __builtin_bswap32(u);
    v = static_cast<std::int32_t>(u);
    pos_ += 4;
    return true;
  }
  // A string read in place; valid as long as the input.
  bool strView(std::string_view& out, const Label& what) {
    // The length comes first, seven bits to a byte, low bits first, with the top bit set on all
    // but the last byte. The bytes AC 02 give 0x2C + (2 << 7) = 300.
    const std::size_t at = pos_;
    std::uint32_t len = 0;
    int shift = 0;
    for (int i = 0;; ++i) {
      std::uint8_t byte;
      if (!u8(byte, what)) return false;
      // The fifth byte starts at bit 28, so it may add just three bits, which keeps the length
      // below 2^31. The mask also covers the continuation bit, so the loop ends here at the
      // latest.
      if (i == 4 && (byte & 0xF8)) return fail(at, "length of " + what.str() + " is out of range");
      len |= std::uint32_t{byte & 0x7Fu} << shift;
      if (!(byte & 0x80)) {
        // A last byte of 0 after others adds nothing: 85 00 would be another way to write 5.
        // Refusing it leaves one encoding for each length.
        if (i > 0 && byte == 0) return fail(at, "length of " + what.str() + " is not minimally encoded");
        break;
      }
      shift += 7;
    }
    if (!need(len, what)) return false;
    out = std::string_view(reinterpret_cast<const char*>(b_.data() + pos_), len);
    // The position has not moved past the text yet, so the error points at its first byte.
    if (!isValidUtf8(out)) return fail(pos_, what.str() + " is not valid UTF-8");
    pos_ += len;
    return true;
  }
  bool boolean(std::int32_t& v, const Label& what) {
    std::uint8_t byte;
    if (!u8(byte, what)) return false;
    if (byte > 1) return fail(pos_ - 1, what.str() + " is a bool of value " + std::to_string(byte));
    v = byte;
    return true;
  }

  [[gnu::always_inline]] bool registerId(std::int32_t id, std::size_t at, Object node) {
    // Libraries, enum values and objects share one id space, so a clash between any two of them is
    // caught here. For the first two, `node` is kNull: the id is taken, but a reference to it
    // fails in resolve().
    if (id != 0 && ids_.insert(id, node)) [[likely]]
      return true;
    return badId(id, at);
  }
  [[gnu::noinline]] bool badId(std::int32_t id, std::size_t at) {
    if (id == 0) return fail(at, "object id 0 is not allowed");
    return fail(at, "duplicate object id " + std::to_string(id));
  }

  // ---- records ----
  bool header() {
    std::uint8_t t;
    if (!u8(t, "the header")) return false;
    if (t != SerializedStreamHeader) return fail(0, "not a save file: the header record is missing");
    std::int32_t headerId, major, minor;
    if (!i32(rootId_, "the header") || !i32(headerId, "the header") || !i32(major, "the header") ||
        !i32(minor, "the header"))
      return false;
    // Offsets count from the type byte at 0: the root id is at 1, the header id at 5 and the
    // version at 9.
    if (headerId != -1) return fail(5, "header id " + std::to_string(headerId) + " (only -1 is written)");
    if (major != 1 || minor != 0)
      return fail(9, "format version " + std::to_string(major) + "." + std::to_string(minor) + " (expected 1.0)");
    return true;
  }

  bool body() {
    for (;;) {
      const std::size_t at = pos_;
      std::uint8_t t;
      if (!u8(t, "the record list (no end record)")) return false;
      switch (t) {
        case BinaryLibrary:
          if (!library(at)) return false;
          break;
        case ClassWithMembersAndTypes:
        case ClassWithId: {
          std::int32_t id;
          const ClassSchema* cls = classHeader(t, at, id);
          if (!cls) return false;
          // An enum value is read inside the member that holds it, by enumValue(). As a record of
          // its own it would have no owner to give its value to.
          if (cls->isEnum) return fail(at, "enum " + quoted(cls->name) + " outside a member");
          if (!record(*cls, id, at)) return false;
          break;
        }
        case BinaryArray:
          if (!recordArray(at)) return false;
          break;
        case ArraySinglePrimitive:
          if (!primitiveArray(at)) return false;
          break;
        case BinaryObjectString: {
          Object n;
          if (!stringRecord(at, n)) return false;
          break;
        }
        case MessageEnd:
          // The end record must be the last byte of the input; anything after it fails the file.
          if (left() != 0) return fail(pos_, std::to_string(left()) + " bytes after the end record");
          return true;
        default:
          return fail(at, "unknown record type " + hex(t));
      }
    }
  }

  bool library(std::size_t at) {
    std::int32_t id;
    std::string_view name;
    if (!i32(id, "a library record") || !strView(name, "a library name")) return false;
    if (haveLibrary_) return fail(at, "a second library record (all classes live in one library)");
    if (!registerId(id, at, kNull)) return false;
    haveLibrary_ = true;
    libraryId_ = id;
    out_.library(name);
    return true;
  }

  bool checkLibrary(std::int32_t id, std::size_t at) {
    // The flag is tested first because `libraryId_` starts at 0, and a stream that names library 0
    // without declaring it would otherwise pass.
    if (haveLibrary_ && id == libraryId_) return true;
    return fail(at, "library id " + std::to_string(id) + " was not declared before its use");
  }

  // Class arrays are named "Element[]" in member types.
  static bool sameClass(const TypeInfo& got, const TypeInfo& want, const MemberSchema& m) {
    // For kinds without a class both names are empty and compare equal. For arrays the stream's
    // name must be the element's name plus two characters: "Foo[]" has 5 and matches the type
    // "Foo" with 3. The size test comes first, so the substr calls stay in range.
    if (m.kind != Kind::RecordArray) return got.className == want.className;
    return got.className.size() == m.type.size() + 2 && got.className.substr(0, m.type.size()) == m.type &&
           got.className.substr(m.type.size()) == "[]";
  }

  static TypeInfo expected(const MemberSchema& m) {
    // What the stream must say for a member of each kind. Records, enums and record arrays all
    // share the Class code, so this check tells them apart by name; whether the value really is an
    // enum is checked when it is read.
    switch (m.kind) {
      case Kind::Int32: return {Primitive, Int32, {}, 0};
      case Kind::Bool: return {Primitive, Boolean, {}, 0};
      case Kind::String: return {String, 0, {}, 0};
      case Kind::BoolArray: return {PrimitiveArray, Boolean, {}, 0};
      case Kind::Int32Array: return {PrimitiveArray, Int32, {}, 0};
      case Kind::Record:
      case Kind::Enum: return {Class, 0, m.type, 0};
      case Kind::RecordArray: return {Class, 0, m.type, 0};
    }
    return {};
  }

  static std::string describe(const TypeInfo& t, const MemberSchema* arrayOf = nullptr) {
    static const char* names[] = {"primitive", "string", "object", "system class", "class",
                                  "object[]",  "string[]", "primitive[]"};
    // `arrayOf` is passed for the expected type alone, whose name comes from the schema without
    // brackets. A name read from the stream already has them, and would show them twice.
    std::string s = t.type < 8 ? names[t.type] : "?";
    if (t.type == Primitive || t.type == PrimitiveArray) s += " " + std::to_string(t.primitive);
    if (t.type == Class || t.type == SystemClass)
      s += " " + quoted(arrayOf && arrayOf->kind == Kind::RecordArray ? std::string(t.className) + "[]" : std::string(t.className));
    return s;
  }

  // Reads a ClassWithMembersAndTypes or ClassWithId header and checks it
  // against the schema. Returns the class, or null after fail().
  const ClassSchema* classHeader(std::uint8_t t, std::size_t at, std::int32_t& id) {
    // The short form: its own id, then the id of an earlier record that carried full metadata.
    // That second id is at offset 5, after the type byte and four bytes of id. The caller
    // registers the record's own id.
    if (t == ClassWithId) {
      std::int32_t metaId;
      if (!i32(id, "a class record") || !i32(metaId, "a class record")) return nullptr;
      const auto* known = meta_.find(metaId);
      if (!known) {
        fail(at + 5, "class metadata id " + std::to_string(metaId) + " is not known at this point");
        return nullptr;
      }
      return *known;
    }
    if (!i32(id, "a class record")) return nullptr;
    // A class's name and metadata as the writer puts them, most often: two compares.
    const Schema::Wire* wire = schema_.wireAt(b_.subspan(pos_));
    if (wire) {
      pos_ += wire->name.size();
      // The name matched but the metadata did not. The position goes back to the name, so that the
      // slow path below reads it again and can say which part is wrong.
      if (!matchesWire(*wire)) pos_ -= wire->name.size(), wire = nullptr;
    }
    if (wire) {
      pos_ += wire->bytes.size();
    } else {
      std::string_view name;
      const std::size_t nameAt = pos_;
      if (!strView(name, "a class name")) return nullptr;
      wire = schema_.findWire(name);
      if (!wire) {
        fail(nameAt, "unknown class " + quoted(name));
        return nullptr;
      }
      // Tried again for a name that the quick lookup missed but the search by name found. If the
      // metadata still differs, the member-by-member check decides.
      if (matchesWire(*wire)) {
        pos_ += wire->bytes.size();
      } else if (!checkMembers(*wire->cls, name)) {
        return nullptr;
      }
    }
    const ClassSchema* cls = wire->cls;
    // Entered once the metadata has passed, so a later ClassWithId finds just classes that match
    // the schema.
    if (!meta_.insert(id, cls)) {
      fail(at + 1, "duplicate class metadata id " + std::to_string(id));
      return nullptr;
    }
    return cls;
  }

  // Whether the metadata ahead is exactly what the writer puts for the class,
  // with the declared library; anything else takes the member-by-member check,
  // which says what is wrong.
  bool matchesWire(const Schema::Wire& w) const {
    // With this length test passed, the compares below stay inside the input. Without a declared
    // library there is no id to compare with, so the slow path takes over and reports it.
    if (!w.usable || !haveLibrary_ || left() < w.bytes.size()) return false;
    const std::uint8_t* p = b_.data() + pos_;
    if (libraryId_ == Schema::Wire::kUsualLibrary) return std::memcmp(p, w.usualBytes.data(), w.usualBytes.size()) == 0;
    const char* want = w.bytes.data();
    // Compares the stretches between library ids, and each id by value. With 24 bytes and ids at
    // 10 and 20: bytes 0 to 9, the id at 10, bytes 14 to 19, the id at 20, then an empty tail. The
    // offsets must ascend, or `lib - from` would wrap.
    std::size_t from = 0;
    for (const std::uint32_t lib : w.libraryAt) {
      if (std::memcmp(p + from, want + from, lib - from) != 0) return false;
      const auto got = static_cast<std::int32_t>(std::uint32_t{p[lib]} | (std::uint32_t{p[lib + 1]} << 8) |
                                                 (std::uint32_t{p[lib + 2]} << 16) | (std::uint32_t{p[lib + 3]} << 24));
      if (got != libraryId_) return false;
      from = lib + 4;
    }
    return std::memcmp(p + from, want + from, w.bytes.size() - from) == 0;
  }

  [[gnu::noinline]] bool checkMembers(const ClassSchema& clsRef, std::string_view name) {
    const ClassSchema* cls = &clsRef;
    std::int32_t count;
    const std::size_t countAt = pos_;
    if (!i32(count, "a class record")) return false;
    // Past this test the count equals the schema's, so the tables below are sized by the schema
    // and not by a number from the stream. Names must then follow in the schema's order too.
    if (count < 0 || static_cast<std::size_t>(count) != cls->members.size()) {
      fail(countAt, "class " + quoted(name) + " has " + std::to_string(count) + " members, expected " +
                        std::to_string(cls->members.size()));
      return false;
    }
    std::string_view member;
    for (const auto& m : cls->members) {
      const std::size_t mAt = pos_;
      if (!strView(member, "a member name")) return false;
      if (member != m.name) {
        fail(mAt, "class " + quoted(name) + ": member " + quoted(member) + " where " + quoted(m.name) +
                      " was expected");
        return false;
      }
    }
    // Classes of up to 16 members need no allocation here; larger ones use the vector.
    TypeInfo types[16];
    std::vector<TypeInfo> many;
    TypeInfo* ti = types;
    if (cls->members.size() > 16) {
      many.resize(cls->members.size());
      ti = many.data();
    }
    const std::size_t typesAt = pos_;
    // The stream holds the type bytes of all members first and their extra information after, so
    // types are collected in one pass and completed in the next. Refusing unknown codes at once
    // also keeps them out of the second pass, which could not tell how many bytes they take.
    for (std::size_t i = 0; i < cls->members.size(); ++i) {
      if (!u8(ti[i].type, "member types")) return false;
      if (ti[i].type > PrimitiveArray) {
        fail(pos_ - 1, "unknown member type " + hex(ti[i].type));
        return false;
      }
    }
    std::size_t infoAtSmall[16];
    std::vector<std::size_t> infoAtMany;
    std::size_t* infoAt = infoAtSmall;
    if (cls->members.size() > 16) {
      infoAtMany.resize(cls->members.size());
      infoAt = infoAtMany.data();
    }
    for (std::size_t i = 0; i < cls->members.size(); ++i) {
      // Kept for messages: the entries differ in length, so the offset cannot be worked out later.
      // A type with no extra information consumes nothing here.
      infoAt[i] = pos_;
      TypeInfo& t2 = ti[i];
      if (t2.type == Primitive || t2.type == PrimitiveArray) {
        if (!u8(t2.primitive, "member type info")) return false;
      } else if (t2.type == SystemClass) {
        if (!strView(t2.className, "member type info")) return false;
      } else if (t2.type == Class) {
        if (!strView(t2.className, "member type info") || !i32(t2.library, "member type info")) return false;
      }
    }
    for (std::size_t i = 0; i < cls->members.size(); ++i) {
      const TypeInfo want = expected(cls->members[i]);
      const TypeInfo& got = ti[i];
      if (got.type != want.type || got.primitive != want.primitive || !sameClass(got, want, cls->members[i])) {
        // Points at the byte that differs: the type code, one byte per member from `typesAt`, or
        // the extra information when the codes agree.
        fail(got.type == want.type ? infoAt[i] : typesAt + i,
             "member " + quoted(Label::joined(name, cls->members[i].name)) + " has type " + describe(got) + ", expected " +
                 describe(want, &cls->members[i]));
        return false;
      }
      if (got.type == Class && !checkLibrary(got.library, infoAt[i])) return false;
    }
    std::int32_t lib;
    const std::size_t libAt = pos_;
    // The class's own library id closes the metadata, after those of its members.
    return i32(lib, "a class record") && checkLibrary(lib, libAt);
  }

  bool record(const ClassSchema& cls, std::int32_t id, std::size_t at) {
    // Kept as a number, not a reference to the entry: strings read inside this record add objects
    // too, and the list may move as it grows.
    const Object self = addObject(NodeKind::Record, &cls);
    // Announced before its members, since value(), null() and member() name the record by this
    // number.
    out_.record(self, cls, id == rootId_);
    if (!registerId(id, at, self)) return false;
    for (std::size_t i = 0; i < cls.members.size(); ++i) {
      const MemberSchema& m = cls.members[i];
      const Label what(&cls.name, &m.name);
      std::int32_t v = 0;
      if (m.kind == Kind::Int32) {
        if (!i32(v, what)) return false;
        out_.value(self, static_cast<std::uint32_t>(i), v);
      } else if (m.kind == Kind::Bool) {
        if (!boolean(v, what)) return false;
        out_.value(self, static_cast<std::uint32_t>(i), v);
      } else if (m.kind == Kind::Enum) {
        if (!enumValue(m, what, v)) return false;
        out_.value(self, static_cast<std::uint32_t>(i), v);
      } else {
        const std::size_t vAt = pos_;
        std::uint8_t t;
        if (!u8(t, what)) return false;
        if (t == ObjectNull) {
          out_.null(self, static_cast<std::uint32_t>(i));
        } else if (t == MemberReference) {
          std::int32_t ref;
          if (!i32(ref, what)) return false;
          // The target may come later in the stream, so the reference is just noted, with the
          // offset of its type byte for messages. resolve() looks it up.
          pending_.push_back(Pending{self, static_cast<std::uint32_t>(i), ref, vAt, &m, nullptr, kNull});
        } else if (t == BinaryObjectString && m.kind == Kind::String) {
          Object str;
          if (!stringRecord(vAt, str)) return false;
          // The rest of the stream is unread, so whether something else names this string is not
          // known yet and `only` is given as false.
          out_.member(self, static_cast<std::uint32_t>(i), str, false);
        } else {
          return fail(vAt, "member " + quoted(what.str()) + " (" + std::string(kindName(m.kind)) +
                               ") holds a record of type " + hex(t));
        }
      }
    }
    return true;
  }

  Object addObject(NodeKind kind, const ClassSchema* cls) {
    // The index in `objects_` is the object's number. Each call is matched by one call to the
    // assembler that creates the object, in the same order; GraphAssembler counts on that to use
    // the number as its node index.
    objects_.push_back({kind, cls, 0});
    return static_cast<Object>(objects_.size() - 1);
  }

  bool enumValue(const MemberSchema& m, const Label& what, std::int32_t& value) {
    const std::size_t at = pos_;
    std::uint8_t t;
    if (!u8(t, what)) return false;
    if (t != ClassWithMembersAndTypes && t != ClassWithId)
      return fail(at, "member " + quoted(what.str()) + " (enum " + m.type + ") holds a record of type " + hex(t));
    std::int32_t id;
    const ClassSchema* cls = classHeader(t, at, id);
    if (!cls) return false;
    // Needed because a record class passes classHeader() as well. The value after the header is
    // taken as it stands; it is not compared with a list of known values.
    if (!cls->isEnum || cls->name != m.type)
      return fail(at, "member " + quoted(what.str()) + " holds a " + quoted(cls->name) + ", expected enum " + quoted(m.type));
    // Value types take an id but are no object of their own, hence kNull.
    if (!registerId(id, at, kNull)) return false;
    return i32(value, what);
  }

  bool stringRecord(std::size_t at, Object& out) {
    std::int32_t id;
    std::string_view text;
    if (!i32(id, "a string record") || !strView(text, "a string")) return false;
    out = addObject(NodeKind::String, nullptr);
    out_.string(out, text);
    return registerId(id, at, out);
  }

  bool primitiveArray(std::size_t at) {
    std::int32_t id, length;
    std::uint8_t prim;
    if (!i32(id, "an array record") || !i32(length, "an array record") || !u8(prim, "an array record")) return false;
    // Tested before the cast, which would turn -1 into a huge count. The length is at offset 5 and
    // the element type at 9.
    if (length < 0) return fail(at + 5, "negative array length " + std::to_string(length));
    if (prim != Boolean && prim != Int32) return fail(at + 9, "array of primitive type " + std::to_string(prim) + " is not used");
    const std::size_t size = prim == Boolean ? 1 : 4;
    const auto count = static_cast<std::size_t>(length);
    // The values must be there before the assembler hears of the count: 1000 ints need 4000 more
    // bytes.
    if (!need(count * size, "an array's values")) return false;
    const std::size_t from = pos_;
    if (prim == Boolean) {
      // Each bool is read to refuse bytes other than 0 and 1, as Assembler::values promises. Any
      // four bytes make a valid int, so ints are skipped over in one step.
      for (std::size_t i = 0; i < count; ++i) {
        std::int32_t v;
        if (!boolean(v, "a bool[] element")) return false;
      }
    } else {
      pos_ += count * 4;
    }
    const Object self = addObject(prim == Boolean ? NodeKind::BoolArray : NodeKind::Int32Array, nullptr);
    out_.values(self, objects_.back().kind, b_.subspan(from, count * size), count);
    return registerId(id, at, self);
  }

  bool recordArray(std::size_t at) {
    std::int32_t id, rank, length, lib;
    std::uint8_t arrayType, elemType;
    if (!i32(id, "an array record") || !u8(arrayType, "an array record")) return false;
    if (arrayType != 0) return fail(at + 5, "array kind " + std::to_string(arrayType) + " (only single-dimension arrays are used)");
    if (!i32(rank, "an array record")) return false;
    if (rank != 1) return fail(at + 6, "array of rank " + std::to_string(rank));
    if (!i32(length, "an array record")) return false;
    if (length < 0) return fail(at + 10, "negative array length " + std::to_string(length));
    // The budget is what earlier arrays have left, and it is charged before the assembler makes
    // room. With a limit of 16,777,216, an array of 10,000,000 leaves 6,777,216, and a second of
    // that size is refused. Comparing first keeps the subtraction from wrapping.
    if (static_cast<std::size_t>(length) > elementBudget_)
      return fail(at + 10, "array of " + std::to_string(length) + " elements takes the file past the limit of " +
                              std::to_string(kMaxArrayElements) + " array elements");
    elementBudget_ -= static_cast<std::size_t>(length);
    if (!u8(elemType, "an array record")) return false;
    if (elemType != Class) return fail(at + 14, "array element type " + hex(elemType) + " (only class arrays are used)");
    std::string_view name;
    const ClassSchema* cls = nullptr;
    const std::size_t nameAt = pos_;
    // `w->name` includes the length prefix, so stepping over it equals reading the string. The
    // element's name has no brackets here, unlike in a member's type.
    if (const Schema::Wire* w = schema_.wireAt(b_.subspan(pos_))) {
      cls = w->cls;
      name = cls->name;
      pos_ += w->name.size();
    } else {
      if (!strView(name, "an array's class name")) return false;
      cls = schema_.find(name);
    }
    if (!cls || cls->isEnum) return fail(nameAt, "array of unknown class " + quoted(name));
    const std::size_t libAt = pos_;
    if (!i32(lib, "an array record") || !checkLibrary(lib, libAt)) return false;

    const Object self = addObject(NodeKind::RecordArray, cls);
    const auto total = static_cast<std::size_t>(length);
    out_.recordArray(self, *cls, total);
    if (!registerId(id, at, self)) return false;
    std::size_t read = 0;
    // Counts elements, not records. For a length of 5, a reference, a null run of 3 and a
    // reference take `read` to 1, 4 and 5. Nulls are not reported, as the assembler starts with
    // all elements null.
    while (read < total) {
      const std::size_t eAt = pos_;
      std::uint8_t t;
      if (!u8(t, "an array's elements")) return false;
      std::size_t nulls = 0;
      if (t == MemberReference) {
        std::int32_t ref;
        if (!i32(ref, "an array element")) return false;
        pending_.push_back(Pending{self, static_cast<std::uint32_t>(read), ref, eAt, nullptr, cls, kNull});
        ++read;
        continue;
      } else if (t == ObjectNull) {
        nulls = 1;
      } else if (t == ObjectNullMultiple256) {
        std::uint8_t n;
        if (!u8(n, "a null run")) return false;
        nulls = n;
      } else if (t == ObjectNullMultiple) {
        std::int32_t n;
        if (!i32(n, "a null run")) return false;
        if (n < 0) return fail(eAt + 1, "negative null run " + std::to_string(n));
        nulls = static_cast<std::size_t>(n);
      } else {
        return fail(eAt, "element of a " + std::string(name) + "[] is a record of type " + hex(t));
      }
      // A run of 0 would take up bytes without moving `read`.
      if (nulls == 0) return fail(eAt, "empty null run");
      // Written as a subtraction, which cannot wrap while `read` is below `total`. A run may end
      // exactly at the array's end.
      if (nulls > total - read) return fail(eAt, "null run of " + std::to_string(nulls) + " passes the end of the array");
      read += nulls;
    }
    return true;
  }

  // ---- references, once every object is known: all checked, then linked ----
  bool resolve() {
    for (Pending& p : pending_) {
      const Object* found = ids_.find(p.id);
      // A lambda, so the text is put together just for a reference that fails.
      auto whatOf = [&] {
        return p.member ? "member " + quoted(Label::joined(objects_[static_cast<std::size_t>(p.node)].cls->name, p.member->name))
                        : "element " + std::to_string(p.index) + " of a " + p.element->name + "[]";
      };
      if (!found)
        return fail(p.offset, whatOf() + " refers to object id " + std::to_string(p.id) + ", which the file does not hold");
      const Object target = *found;
      NodeKind want = NodeKind::Record;
      // An element must be a record of exactly the array's class, compared by pointer. A member
      // has its expected kind set below and its class compared by name, because its schema gives
      // the type as text.
      const ClassSchema* wantCls = p.element;
      if (p.member) {
        switch (p.member->kind) {
          case Kind::String: want = NodeKind::String; break;
          case Kind::BoolArray: want = NodeKind::BoolArray; break;
          case Kind::Int32Array: want = NodeKind::Int32Array; break;
          case Kind::RecordArray: want = NodeKind::RecordArray; break;
          default: want = NodeKind::Record; break;
        }
        wantCls = nullptr;
      }
      // kNull has to be ruled out before it is used as an index: the id exists, but belongs to the
      // library or an enum value.
      bool fits = target != kNull && objects_[static_cast<std::size_t>(target)].kind == want;
      if (fits) {
        // For an array `t.cls` is the element class, so the same comparison serves Record and
        // RecordArray members.
        const Seen& t = objects_[static_cast<std::size_t>(target)];
        if (p.member && (p.member->kind == Kind::Record || p.member->kind == Kind::RecordArray))
          fits = t.cls->name == p.member->type;
        else if (wantCls)
          fits = t.cls == wantCls;
      }
      if (!fits) {
        const std::string expect = p.member ? std::string(kindName(p.member->kind)) + (p.member->type.empty() ? "" : " " + p.member->type)
                                            : p.element->name;
        return fail(p.offset, whatOf() + " refers to object id " + std::to_string(p.id) + ", which is not a " + expect);
      }
      // Stored so that the linking loops need no second lookup and cannot fail.
      p.target = target;
      // All references are counted before the first is linked, as onlyRef() needs the final
      // totals. An array that two members refer to counts 2, so its elements get `only` as false
      // even if each is named once.
      ++objects_[static_cast<std::size_t>(target)].refs;
    }
    // Elements first: an array is whole before the member that holds it is linked.
    for (const Pending& p : pending_)
      if (!p.member) out_.element(p.node, p.index, p.target, onlyRef(p.target) && onlyRef(p.node));
    for (const Pending& p : pending_)
      if (p.member) out_.member(p.node, p.index, p.target, onlyRef(p.target));
    return true;
  }
  bool onlyRef(Object o) const { return objects_[static_cast<std::size_t>(o)].refs == 1;
  }

  bool checkRoot(std::string_view rootClass) {
    const Object* found = ids_.find(rootId_);
    // The header may name an id that is absent, or one that belongs to the library or an enum
    // value. Errors here point at offset 1, where the header holds the root id.
    if (!found || *found == kNull)
      return fail(1, "root object id " + std::to_string(rootId_) + " is not in the file");
    const Seen& root = objects_[static_cast<std::size_t>(*found)];
    if (root.kind != NodeKind::Record) return fail(1, "the root object is not a record");
    // An empty `rootClass` accepts a root of any class in the schema.
    if (!rootClass.empty() && root.cls->name != rootClass)
      return fail(1, "the root record is a " + quoted(root.cls->name) + ", expected " + quoted(rootClass));
    if (!haveLibrary_) return fail(1, "no library record");
    out_.root(*found);
    return true;
  }

  // A reference met in the stream, waiting for resolve(). One of `member` and `element` is set,
  // and it decides whether `index` counts members or array elements. `target` stays kNull until
  // the reference has been checked.
  struct Pending {
    Object node;
    std::uint32_t index;
    std::int32_t id;
    std::size_t offset;
    const MemberSchema* member;  // set for a member reference
    const ClassSchema* element;  // set for an array element
    Object target;
  };
  // What each object is, for the checks of the references to it.
  struct Seen {
    NodeKind kind;
    // Null for strings and primitive arrays; resolve() looks at it after the kind has matched.
    const ClassSchema* cls;  // a record's class, an array's element class
    std::uint32_t refs;      // references to it
  };

  // A view, like the file name; the schema and the assembler are held by reference. All of them
  // must outlive the reader.
  std::span<const std::uint8_t> b_;
  const Schema& schema_;
  std::string_view file_;
  std::size_t pos_ = 0;
  std::optional<Error> err_;
  Assembler& out_;
  std::int32_t rootId_ = 0;
  bool haveLibrary_ = false;
  std::int32_t libraryId_ = 0;
  std::size_t elementBudget_ = kMaxArrayElements;
  // Object number by stream id, kNull for the library and enum values.
  IdMap<Object> ids_;
  // Class by the id of the record that carried its full metadata. Records in the short form are
  // not entered, so their ids cannot be cited as metadata.
  IdMap<const ClassSchema*> meta_;
  // The objects and references of a small file fit on the stack; larger ones spill to the heap.
  SmallVec<Pending, 16> pending_;
  SmallVec<Seen, 16> objects_;
};

// The generic graph, node by node.
class GraphAssembler final : public Assembler {
 public:
  // Nodes are added in the order the reader numbers its objects, so an object's number is its
  // index in `g.nodes`. That is why the methods that create a node can ignore the number they are
  // given.
  Graph g;
  void library(std::string_view name) override { g.library = name; }
  void record(Object, const ClassSchema& cls, bool) override {
    Node& n = add(NodeKind::Record, &cls);
    // Sized at once, so that value() and member() can index it directly.
    n.members.resize(cls.members.size());
  }
  void value(Object r, std::uint32_t member, std::int32_t v) override { at(r).members[member].i = v; }
  void null(Object, std::uint32_t) override {}  // members start null
  // Copied, because the view points into the input and the graph may outlive that.
  void string(Object, std::string_view text) override { add(NodeKind::String, nullptr).text.assign(text); }
  void values(Object, NodeKind kind, std::span<const std::uint8_t> bytes, std::size_t count) override {
    Node& n = add(kind, nullptr);
    // Both kinds are widened to 32 bits. Ints are put together byte by byte, which works at any
    // alignment and byte order: 2C 01 00 00 gives 44 + 256 = 300.
    n.values.resize(count);
    for (std::size_t i = 0; i < count; ++i)
      n.values[i] = kind == NodeKind::BoolArray
                        ? bytes[i]
                        : static_cast<std::int32_t>(std::uint32_t{bytes[4 * i]} | (std::uint32_t{bytes[4 * i + 1]} << 8) |
                                                    (std::uint32_t{bytes[4 * i + 2]} << 16) |
                                                    (std::uint32_t{bytes[4 * i + 3]} << 24));
  }
  void recordArray(Object, const ClassSchema& element, std::size_t length) override {
    add(NodeKind::RecordArray, &element).elements.assign(length, kNull);
  }
  void member(Object owner, std::uint32_t index, Object target, bool) override { at(owner).members[index].ref = target; }
  void element(Object owner, std::uint32_t index, Object target, bool) override { at(owner).elements[index] = target; }
  void root(Object o) override { g.root = o; }

 private:
  // In place: a node is large, and most of it stays empty.
  Node& add(NodeKind kind, const ClassSchema* cls) {
    // Growing the list may move the nodes, so the returned reference holds just until the next
    // add(). Later calls find their node again through at().
    Node& n = g.nodes.emplace_back();
    n.kind = kind;
    n.cls = cls;
    return n;
  }
  Node& at(Object o) { return g.nodes[static_cast<std::size_t>(o)]; }
};

}  // namespace

Status decode(std::span<const std::uint8_t> bytes, const Schema& schema, std::string_view fileName,
              std::string_view rootClass, Assembler& out) {
  return Reader(bytes, schema, fileName, out).run(rootClass);
}

Result<Graph> decode(std::span<const std::uint8_t> bytes, const Schema& schema, std::string_view fileName,
                     std::string_view rootClass) {
  GraphAssembler a;
  a.g.nodes.reserve(8);
  // On failure the half-made graph is dropped with `a`, and the caller gets the error alone.
  if (Status st = decode(bytes, schema, fileName, rootClass, a); !st) return st.error();
  // The move is spelled out because a member of a local object is not moved from on return by
  // itself.
  return std::move(a.g);
}

}  // namespace sf::save
