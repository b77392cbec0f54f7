#pragma once
// A save file's graph as JSON, generic over the classes of a schema.
//
// {"library": "...", "root": 0, "objects": [
//   {"id": 0, "class": "Inventory", "members": {"Items": {"ref": 1}}},
//   {"id": 1, "array": "InventorySlot", "items": [{"ref": 2}, null, {"nulls": 300}]},
//   {"id": 3, "string": "Cash"}, {"id": 4, "bool[]": [true]}, {"id": 5, "int[]": [1, 2]}]}
//
// Strings are objects of their own so that a shared string stays shared; int,
// bool and enum members are plain numbers and booleans.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/save/graph.h"
#include "platform/engine/result.h"

namespace sf::save {

nlohmann::ordered_json toJson(const Graph& graph);

// Checks everything: unknown classes, missing or extra members, values of the
// wrong type, references to missing ids. `source` goes into error messages.
Result<Graph> fromJson(const nlohmann::ordered_json& json, const Schema& schema, std::string_view source);
Result<Graph> fromJsonText(std::string_view text, const Schema& schema, std::string_view source);

}  // namespace sf::save
