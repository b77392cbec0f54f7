#pragma once
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>
#include <typeindex>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"

namespace sf {

// Every object of the running scene and the kept ones (key, name, tag, activity, world
// position and rotation, parent) with every component's registered fields and run-time state,
// and every loaded data asset.
// References are written as in the files ("#key", "#key/Type", "@path"); a reference to
// something destroyed or unknown is written as "<gone>" and never followed.
nlohmann::json dumpState(const Engine& engine, const Registry& reg = Registry::global());

// Run-time state of a component type that is not among its registered fields (what a sound
// source has played, whether an effect runs), written under "state" beside its "fields".
using DumpStateWriter = std::function<nlohmann::json(const Component&)>;
void addDumpState(std::type_index type, DumpStateWriter write);
// A section of the dump's top level written from the engine's services ("haptics").
void addDumpSection(const std::string& name, std::function<nlohmann::json(const Engine&)> write);

}  // namespace sf
