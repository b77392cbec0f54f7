#pragma once
// A cheap summary of what the state dump shows, taken often while a session is recorded and
// again while it is replayed, to find the first frame where two runs part ways and what
// differs there. It is a list of groups, each the values of one thing over every object in
// order: a type's field ("NavAgent.speed", run-time state fields too), whether the components
// of a type are enabled ("NavAgent.enabled"), a type's run-time state ("Animator.state"), the
// places of the objects of one name ("position of 'door'", local: relative to the
// object's parent), the set of objects, each data asset, the dump's sections, the scene, the
// clock and the random generator.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/registry.h"

namespace sf {

class Engine;

// Group name -> its values as text while they are short ("=[2500]", "=[[1.5,0,2]]"), else a
// hash of them ("#9c1e..."); sorted by name.
using StateFingerprint = std::vector<std::pair<std::string, std::string>>;

class Fingerprinter {
 public:
  static constexpr size_t kTextUpTo = 64;  // values longer than this as text are kept as a hash
  static constexpr int kTextValues = 4;    // groups of more values than this are kept as a hash

  explicit Fingerprinter(const Registry& reg = Registry::global());
  ~Fingerprinter();
  StateFingerprint take(const Engine& engine);

 private:
  struct Groups;
  struct TypeGroups;
  const Registry& reg_;
  // Kept from one take to the next: the groups, and which groups each type and name feeds.
  std::unique_ptr<Groups> groups_;
};

// The value of a group, or null.
const std::string* groupValue(const StateFingerprint& f, const std::string& name);

}  // namespace sf
