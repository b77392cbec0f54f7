#pragma once
// The store's invariants watched while a test runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checkout/invariants.h"

namespace sf::test {

// Fails the running test on the first broken invariant.
inline int failOnBrokenInvariants(Engine& e) {
  return watchInvariants(e, [](const std::vector<std::string>& problems) {
    for (const auto& p : problems) ADD_FAILURE() << "invariant broken: " << p;
  });
}

}  // namespace sf::test
