#pragma once
// The binary save-file format (MS-NRBF), as the reference binary formatter writes
// a graph of serializable classes that all live in one library.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/save/graph.h"
#include "platform/engine/result.h"

namespace sf::save {

// Null runs let a few bytes stand for a huge array; this caps the record-array elements one
// file (or its JSON form) may make a reader hold, all arrays together.
inline constexpr std::size_t kMaxArrayElements = std::size_t{1} << 24;

// What a reader makes of the objects of a stream, as it meets them. The reader numbers the
// objects (0, 1, ... in the file's order) and checks everything before it links them: once the
// whole stream has read well, it hands over every reference, those of array elements first,
// then the root.
class Assembler {
 public:
  using Object = std::int32_t;
  virtual ~Assembler() = default;
  // The name of the library the classes live in.
  virtual void library(std::string_view) {}
  // A record of `cls`, the root when `root` (the id the header names); value() gives its
  // Int32, Bool (0/1) and Enum members.
  virtual void record(Object o, const ClassSchema& cls, bool root) = 0;
  virtual void value(Object record, std::uint32_t member, std::int32_t v) = 0;
  // A member written as null.
  virtual void null(Object record, std::uint32_t member) = 0;
  // A string (valid UTF-8), valid as long as the stream's bytes.
  virtual void string(Object o, std::string_view text) = 0;
  // A bool[] or int[] of `count` elements as they stand in the stream: a byte each for bools
  // (0 or 1), four little-endian bytes for ints.
  virtual void values(Object o, NodeKind kind, std::span<const std::uint8_t> bytes, std::size_t count) = 0;
  // An `element`[] of `length` elements, null until linked.
  virtual void recordArray(Object o, const ClassSchema& element, std::size_t length) = 0;
  // `target` is member `index` of the record `owner` (a string read inside a record is linked
  // at once), or element `index` of the array `owner`. `only` when nothing else names it (as
  // an element: nothing else, and nothing else names the array either).
  virtual void member(Object owner, std::uint32_t index, Object target, bool only) = 0;
  virtual void element(Object owner, std::uint32_t index, Object target, bool only) = 0;
  virtual void root(Object o) = 0;
};

// Reads one stream into `out`. Every class met must be in `schema` and match it member by
// member; `rootClass`, when given, is the class the root must have. Errors name `fileName`,
// the byte offset and the reason; `out` is then left half made. Input is treated as hostile.
Status decode(std::span<const std::uint8_t> bytes, const Schema& schema, std::string_view fileName,
              std::string_view rootClass, Assembler& out);
// The same into a generic graph.
Result<Graph> decode(std::span<const std::uint8_t> bytes, const Schema& schema, std::string_view fileName,
                     std::string_view rootClass = {});

// Writes the graph byte for byte as the reference writer would: breadth-first
// from the root, ids as it hands them out, metadata once per class.
Status encode(const Graph& graph, std::vector<std::uint8_t>& out);
Result<std::vector<std::uint8_t>> encode(const Graph& graph);

}  // namespace sf::save
