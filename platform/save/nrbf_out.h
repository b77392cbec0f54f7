#pragma once
// The writing side of the format, shared by the writer of generic graphs (nrbf_writer.cpp) and
// the one that writes records straight from their structs (state/records/record_files.h): the
// bytes of each kind of record, and the ids as the reference writer hands them out.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/save/graph.h"
#include "platform/save/nrbf_records.h"
#include "platform/save/small_map.h"

namespace sf::save {

class StreamOut {
 public:
  // Appends to `out`, which is sized up front and trimmed at the end, so that writes are plain
  // stores.
  explicit StreamOut(std::vector<std::uint8_t>& out) : out_(out), pos_(out.size()) {
    out_.resize(std::max(out_.capacity(), pos_ + 256));
  }

  void header(std::int32_t rootId) {
    u8(nrbf::SerializedStreamHeader);
    i32(rootId);
    i32(-1);
    i32(1);
    i32(0);
  }
  void library(std::int32_t id, std::string_view name) {
    libId_ = id;
    u8(nrbf::BinaryLibrary);
    i32(id);
    str(name);
  }
  void end() {
    u8(nrbf::MessageEnd);
    out_.resize(pos_);
  }

  // A class record's header: full metadata the first time a class is met, its id later.
  // `wire`, when given, is the class's metadata as bytes, written at once.
  void classHeader(const ClassSchema& cls, std::int32_t id, const Schema::Wire* wire = nullptr) {
    if (metadataOnce(meta_, [&](const Meta& m) { return m.cls == &cls; }, Meta{&cls, id}, id)) return;
    if (wire && wire->usable) {
      bytes(wire->name);
      if (libId_ == Schema::Wire::kUsualLibrary) return bytes(wire->usualBytes);
      std::uint8_t* p = claim(wire->bytes.size());
      std::memcpy(p, wire->bytes.data(), wire->bytes.size());
      for (const std::uint32_t at : wire->libraryAt) put32(p + at, libId_);
      return;
    }
    str(cls.name);
    i32(static_cast<std::int32_t>(cls.members.size()));
    for (const auto& m : cls.members) str(m.name);
    for (const auto& m : cls.members) u8(binaryType(m.kind));
    for (const auto& m : cls.members) {
      switch (m.kind) {
        case Kind::Int32: u8(nrbf::Int32); break;
        case Kind::Bool: u8(nrbf::Boolean); break;
        case Kind::BoolArray: u8(nrbf::Boolean); break;
        case Kind::Int32Array: u8(nrbf::Int32); break;
        case Kind::String: break;
        case Kind::Record:
        case Kind::Enum:
          str(m.type);
          i32(libId_);
          break;
        case Kind::RecordArray:
          strArray(m.type);
          i32(libId_);
          break;
      }
    }
    i32(libId_);
  }

  // An enumeration's value record (its header, then the value).
  void enumValue(const std::string& name, std::int32_t id, std::int32_t value) {
    enumHeader(name, id);
    i32(value);
  }

  void stringRecord(std::int32_t id, std::string_view text) {
    u8(nrbf::BinaryObjectString);
    i32(id);
    str(text);
  }
  void reference(std::int32_t id) {
    u8(nrbf::MemberReference);
    i32(id);
  }
  void null() { u8(nrbf::ObjectNull); }
  // The header of a single-dimension array of `count` records of `element`, before its
  // elements.
  void recordArrayHeader(std::int32_t id, std::size_t count, const std::string& element) {
    u8(nrbf::BinaryArray);
    i32(id);
    u8(0);  // single-dimension
    i32(1);
    i32(static_cast<std::int32_t>(count));
    u8(nrbf::Class);
    str(element);
    i32(libId_);
  }
  // A bool[] or int[], header and values.
  template <class It>
  void primitiveArray(std::int32_t id, bool bools, It first, It last) {
    u8(nrbf::ArraySinglePrimitive);
    i32(id);
    i32(static_cast<std::int32_t>(last - first));
    u8(bools ? nrbf::Boolean : nrbf::Int32);
    for (; first != last; ++first) bools ? u8(*first ? 1 : 0) : i32(static_cast<std::int32_t>(*first));
  }
  // A run of `nulls` null elements, as short as the format has it; `nulls` is then 0.
  void nulls(std::int32_t& nulls) {
    if (nulls == 1) {
      u8(nrbf::ObjectNull);
    } else if (nulls > 1 && nulls < 256) {
      u8(nrbf::ObjectNullMultiple256);
      u8(static_cast<std::uint8_t>(nulls));
    } else if (nulls >= 256) {
      u8(nrbf::ObjectNullMultiple);
      i32(nulls);
    }
    nulls = 0;
  }

  [[gnu::always_inline]] void u8(std::uint8_t b) { *claim(1) = b; }
  [[gnu::always_inline]] void i32(std::int32_t v) { put32(claim(4), v); }

 private:
  static std::uint8_t binaryType(Kind k) {
    switch (k) {
      case Kind::Int32:
      case Kind::Bool: return nrbf::Primitive;
      case Kind::String: return nrbf::String;
      case Kind::BoolArray:
      case Kind::Int32Array: return nrbf::PrimitiveArray;
      default: return nrbf::Class;
    }
  }
  void enumHeader(const std::string& name, std::int32_t id) {
    if (metadataOnce(enumMeta_, [&](const EnumMeta& m) { return *m.name == name; }, EnumMeta{&name, id}, id)) return;
    str(name);
    i32(1);
    str("value__");
    u8(nrbf::Primitive);
    u8(nrbf::Int32);
    i32(libId_);
  }

  // A class met before is the record of its id (true); the first time, `first` is noted and
  // the record of its full metadata begins.
  template <class List, class Is, class Entry>
  bool metadataOnce(List& met, Is is, const Entry& first, std::int32_t id) {
    for (const Entry& m : met) {
      if (is(m)) {
        u8(nrbf::ClassWithId);
        i32(id);
        i32(m.id);
        return true;
      }
    }
    met.push_back(first);
    u8(nrbf::ClassWithMembersAndTypes);
    i32(id);
    return false;
  }

  static void put32(std::uint8_t* p, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    p[0] = static_cast<std::uint8_t>(u);
    p[1] = static_cast<std::uint8_t>(u >> 8);
    p[2] = static_cast<std::uint8_t>(u >> 16);
    p[3] = static_cast<std::uint8_t>(u >> 24);
  }
  [[gnu::noinline]] void grow(std::size_t n) { out_.resize(std::max(out_.size() * 2, pos_ + n)); }
  [[gnu::always_inline]] std::uint8_t* claim(std::size_t n) {
    if (out_.size() - pos_ < n) [[unlikely]]
      grow(n);
    std::uint8_t* p = out_.data() + pos_;
    pos_ += n;
    return p;
  }
  void bytes(std::string_view s) {
    if (!s.empty()) std::memcpy(claim(s.size()), s.data(), s.size());
  }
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
    length(s.size() + 2);
    bytes(s);
    bytes("[]");
  }

  struct Meta {
    const ClassSchema* cls;
    std::int32_t id;
  };
  struct EnumMeta {
    const std::string* name;
    std::int32_t id;
  };
  std::vector<std::uint8_t>& out_;
  std::size_t pos_;
  std::int32_t libId_ = 0;
  SmallVec<Meta, 16> meta_;
  SmallVec<EnumMeta, 8> enumMeta_;
};

// The ids as the reference writer hands them out: every lookup but a repeat of the previous
// one uses up a number, whether or not the object was new. `Key` names an object.
template <class Key>
class IdHandout {
 public:
  // The object's id, and whether it is met for the first time.
  std::pair<std::int32_t, bool> next(const Key& k) {
    if (havePrev_ && k == prev_) return {prevId_, false};
    const std::int32_t candidate = nextNumber_++;
    std::int32_t id = candidate;
    bool isNew = true;
    if (const std::int32_t* known = ids_.find(k)) {
      id = *known;
      isNew = false;
    } else {
      ids_.insert(k, candidate);
    }
    remember(k, id);
    return {id, isNew};
  }
  // The library's id, from the same sequence; it becomes the previous object.
  std::int32_t library(const Key& k) {
    const std::int32_t id = nextNumber_++;
    remember(k, id);
    return id;
  }
  // Value types get a negative id and never become the previous object.
  std::int32_t valueType() { return -(nextNumber_++); }

 private:
  void remember(const Key& k, std::int32_t id) {
    prev_ = k;
    prevId_ = id;
    havePrev_ = true;
  }
  struct Hash {
    std::size_t operator()(const Key& k) const { return k.hash(); }
  };
  SmallMap<Key, std::int32_t, Hash> ids_;
  std::int32_t nextNumber_ = 1;
  Key prev_{};
  std::int32_t prevId_ = 0;
  bool havePrev_ = false;
};

}  // namespace sf::save
