#pragma once
// A generic object graph as it travels through a save file: records with a class
// and ordered members, strings, primitive arrays and arrays of records. The codec
// knows nothing of the game; the caller gives the classes in a Schema.
#include <cstdint>
#include <deque>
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
};

// Class name -> ordered members. The reader only ever builds classes found here.
class Schema {
 public:
  // A class's metadata record as the writer puts it in a file, from the member
  // count on, so that a reader checks a whole header with a few compares.
  struct Wire {
    const ClassSchema* cls = nullptr;
    std::string bytes;                    // library ids left as zeros
    std::vector<std::uint32_t> libraryAt;  // offsets of the library ids in `bytes`
    bool usable = false;                  // false when the names would not pass the reader
  };

  // Returns the class added; a class of the same name is replaced.
  const ClassSchema& addClass(std::string name, std::vector<MemberSchema> members);
  const ClassSchema& addEnum(std::string name, std::vector<std::pair<std::string, std::int32_t>> enumerators = {});
  const ClassSchema* find(std::string_view name) const;
  const Wire* findWire(std::string_view name) const;
  // Whether `cls` is one of this schema's own classes.
  bool owns(const ClassSchema* cls) const;
  const std::deque<ClassSchema>& classes() const { return classes_; }

 private:
  ClassSchema& put(std::string name, std::vector<MemberSchema> members, bool isEnum);

  std::deque<ClassSchema> classes_;  // deque: pointers handed out stay valid
  std::deque<Wire> wires_;           // same order as classes_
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
