#pragma once
// A generic object graph as it travels through a save file: records with a class
// and ordered members, strings, primitive arrays and arrays of records. The codec
// knows nothing of the game; the caller gives the classes in a Schema.
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/result.h"

namespace sf::save {

enum class Kind : std::uint8_t {
  Int32,
  Bool,
  String,       // string or null
  Record,       // reference to a record of `type`, or null
  BoolArray,    // bool[] or null
  Int32Array,   // int[] or null
  RecordArray,  // `type`[] or null; elements are references or null
  Enum,         // 32-bit enumeration `type`, written as a nested value record
};

std::string_view kindName(Kind kind);

struct MemberSchema {
  std::string name;
  Kind kind;
  std::string type;  // class of Record, element class of RecordArray, enum of Enum
};

struct ClassSchema {
  std::string name;
  std::vector<MemberSchema> members;
  bool isEnum = false;
  // An enumeration's named values, for people reading a file (the codec needs none).
  std::vector<std::pair<std::string, std::int32_t>> enumerators;
  std::uint32_t index = 0;  // its place in its schema, classes in the order they were added
};

// Class name -> ordered members. The reader only ever builds classes found here.
class Schema {
 public:
  // A class's metadata record as the writer puts it in a file, from the member
  // count on, so that a reader checks a whole header with a few compares.
  struct Wire {
    const ClassSchema* cls = nullptr;
    std::string name;                     // the class name as a file writes it, its length first
    std::string bytes;                    // library ids left as zeros
    std::vector<std::uint32_t> libraryAt;  // offsets of the library ids in `bytes`
    // `bytes` with the library id the writer hands out (after the root's): the common case.
    std::string usualBytes;
    static constexpr std::int32_t kUsualLibrary = 2;
    bool usable = false;                  // false when the names would not pass the reader
  };

  // Returns the class added; a class of the same name is replaced.
  const ClassSchema& addClass(std::string name, std::vector<MemberSchema> members);
  const ClassSchema& addEnum(std::string name, std::vector<std::pair<std::string, std::int32_t>> enumerators = {});
  const ClassSchema* find(std::string_view name) const;
  const Wire* findWire(std::string_view name) const;
  // The usable class whose name as a file writes it (length first) opens `bytes`, or null.
  const Wire* wireAt(std::span<const std::uint8_t> bytes) const;
  // Whether `cls` is one of this schema's own classes.
  bool owns(const ClassSchema* cls) const;
  const std::deque<ClassSchema>& classes() const { return classes_; }

 private:
  ClassSchema& put(std::string name, std::vector<MemberSchema> members, bool isEnum);

  std::deque<ClassSchema> classes_;  // deque: pointers handed out stay valid
  std::deque<Wire> wires_;           // same order as classes_
  // The usable wires by the first four bytes of their names as written (zeros past a shorter
  // name), in their order.
  struct Head {
    std::uint32_t start;
    std::uint32_t mask;  // the bytes of `start` that are the name's
    std::uint32_t size;
    std::int32_t next;   // the next head of the same bucket, or -1
    std::uint64_t more;  // the eight bytes after `start`, zeros past the name
    std::uint64_t moreMask;
    const Wire* wire;
  };
  static std::size_t bucketOf(std::uint32_t start) { return (start * 2654435761u) >> 26; }
  std::vector<Head> heads_;
  std::vector<std::int32_t> buckets_ = std::vector<std::int32_t>(64, -1);  // names of four bytes and more
};

using NodeRef = std::int32_t;
inline constexpr NodeRef kNull = -1;

enum class NodeKind : std::uint8_t { Record, String, BoolArray, Int32Array, RecordArray };

// One member value; which field counts follows the member's Kind.
struct Value {
  std::int32_t i = 0;  // Int32, Bool (0/1), Enum
  NodeRef ref = kNull;  // String, Record and arrays
  bool operator==(const Value&) const = default;
};

struct Node {
  NodeKind kind = NodeKind::Record;
  const ClassSchema* cls = nullptr;  // Record: its class; RecordArray: element class
  std::vector<Value> members;        // Record
  std::string text;                  // String (UTF-8)
  std::vector<std::int32_t> values;  // BoolArray (0/1) and Int32Array
  std::vector<NodeRef> elements;     // RecordArray
  bool operator==(const Node&) const = default;
};

struct Graph {
  std::string library;
  NodeRef root = kNull;
  std::vector<Node> nodes;
  bool operator==(const Graph&) const = default;

  NodeRef add(Node node) {
    nodes.push_back(std::move(node));
    return static_cast<NodeRef>(nodes.size() - 1);
  }
};

bool isValidUtf8(std::string_view text);
// Replaces each byte that starts no valid sequence with U+FFFD, as the reference
// writer does with unpaired surrogates.
std::string repairUtf8(std::string_view text);

// Checks that every reference exists and fits its member's kind and class, and
// that the root is a record. The writer calls this before writing.
Status validate(const Graph& graph);

}  // namespace sf::save
