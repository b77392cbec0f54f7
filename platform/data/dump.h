#pragma once
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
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

// How the dump names an object: "#key", or "#~id" for one made in code, which has no key.
std::string dumpRef(const SceneObject* o);

// What a player hears and sees of the platform's services (the volume in use, the quality
// applied, toasts shown, addresses opened, the ads loaded...), one section per service, each
// written by the layer that owns it. Apart from the state dump: a replay's checks never see it.
void addServicesSection(const std::string& name, std::function<nlohmann::json(const Engine&)> write);
nlohmann::json dumpServices(const Engine& engine);

// The pieces the dump is made of, for code that summarises it (the replay's state check):
// references written as the dump writes them, the run-time state writer of a type (null when
// it has none), the top-level sections.
std::unique_ptr<DumpContext> dumpContext(const Engine& engine, const Registry& reg = Registry::global());
const DumpStateWriter* dumpStateWriter(std::type_index type);
const std::map<std::string, std::function<nlohmann::json(const Engine&)>>& dumpSections();

}  // namespace sf
