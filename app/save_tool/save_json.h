#pragma once
// A save file's graph as JSON, generic over the classes of a schema, in two forms.
//
// The nested form, for people: the root record as one object by its members' names, every
// reference resolved where it is met, enumerations by name.
//
// {"library": "...", "SavingInfo": {"info": [
//   {"isAvailaible": true, "currentSpeedLevel": 2, "priceSpeed": [1000, 2000, 4000, 8000], ...}]}}
//
// What is reached more than once is written in full where it is first met, with "$id": n, and as
// {"$ref": n} after that (a shared string or primitive array as {"$id": n, "$string": "..."} or
// {"$id": n, "$items": [...]}); a run of nulls in an array of records is {"$nulls": n}.
//
// The graph form, the objects as the file holds them:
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
nlohmann::ordered_json toNestedJson(const Graph& graph, const Schema& schema);

// Checks everything: unknown classes, missing or extra members, values of the
// wrong type, references to missing ids. `source` goes into error messages.
Result<Graph> fromJson(const nlohmann::ordered_json& json, const Schema& schema, std::string_view source);
Result<Graph> fromNestedJson(const nlohmann::ordered_json& json, const Schema& schema, std::string_view source);
// Either form: the graph form has "objects".
Result<Graph> fromJsonText(std::string_view text, const Schema& schema, std::string_view source);

// JSON laid out for reading: a value that fits the line stays on it, others open one line per
// element.
std::string readableJson(const nlohmann::ordered_json& json, std::size_t width = 100);

}  // namespace sf::save
