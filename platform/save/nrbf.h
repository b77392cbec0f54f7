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

// Reads one stream. Every class met must be in `schema` and match it member by
// member; `rootClass`, when given, is the class the root must have. Errors name
// `fileName`, the byte offset and the reason. Input is treated as hostile.
Result<Graph> decode(std::span<const std::uint8_t> bytes, const Schema& schema, std::string_view fileName,
                     std::string_view rootClass = {});

// Writes the graph byte for byte as the reference writer would: breadth-first
// from the root, ids as it hands them out, metadata once per class.
Status encode(const Graph& graph, std::vector<std::uint8_t>& out);
Result<std::vector<std::uint8_t>> encode(const Graph& graph);

}  // namespace sf::save
