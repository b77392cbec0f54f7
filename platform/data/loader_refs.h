#pragma once
// The loader's references: where the objects outside a load are found (those kept across loads,
// and the running scene's for a copy placed from code), and the check, once everything is read,
// that each "#id" names an object with the component it needs. An error names the file and the
// place where the reference is written. Internal to the loader.
#include <string>
#include <vector>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"

namespace sf::loading {

struct Plan;

// Objects a load's references may name besides its own.
class Outside {
 public:
  Outside(const Engine& engine, const Scene* running) : engine_(engine), running_(running) {}
  SceneObject* find(const std::string& key) const;

 private:
  const Engine& engine_;
  const Scene* running_;
};

class References {
 public:
  void add(const Val& at, std::string key, ReadContext::RefCheck check);
  // Fails on the first reference that names no object of `plan` or `outside`, or an object
  // without a fitting component.
  void check(const Plan& plan, const Outside& outside, const Registry& reg) const;

 private:
  struct Pending {
    std::string key;
    ReadContext::RefCheck check;
    std::string file, path;  // where the reference is written
  };
  std::vector<Pending> refs_;
};

}  // namespace sf::loading
