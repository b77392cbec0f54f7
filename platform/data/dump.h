#pragma once
#include <nlohmann/json.hpp>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"

namespace sf {

// Every object of the running scene and the kept ones (key, name, tag, activity, world
// position, parent) with every component's registered fields, and every loaded data asset.
// References are written as in the files ("#key", "#key/Type", "@path"); a reference to
// something destroyed or unknown is written as "<gone>" and never followed.
nlohmann::json dumpState(const Engine& engine, const Registry& reg = Registry::global());

}  // namespace sf
