#pragma once
// The grown mall of a late game, for benchmarks and the tests that hold them up: every shop,
// shelf and counter open, every worker and cashier hired, through the game's own operations.
// Its designer data can be scaled to hold a bigger crowd: more standing places at each shelf,
// more queue places at each counter and bigger customer pools, the game itself unchanged.
#include <string>

#include "app/runner.h"
#include "platform/engine/result.h"

namespace sf {
class Engine;
}

namespace sf::test {

// Loads the play scene over `setup` and opens and hires everything in it.
Status startGrownMall(Engine& engine, const GameSetup& setup);

// How the designer data is scaled for a crowd of `customers` at once.
struct MallScale {
  int customersPerRoom = 18;  // placed at once at most: the room's capacity, spread over its shelves
  int placesPerShelf = 3;   // standing places
  int queuePlaces = 6;      // per counter
  int poolPerRoom = 12;     // customers
  int crowdLimit = 0;       // agents the floor's crowd may take; 0: as shipped
};
MallScale scaleFor(int customers);

// Writes a copy of the designer data in `from` to `to`, scaled as `scale` says.
Status writeScaledAssets(const std::string& from, const std::string& to, const MallScale& scale);

// Active customers in the running scene.
int customersIn(Engine& engine);

}  // namespace sf::test
