#pragma once
#include <memory>

namespace sf {

class Engine;
class DataFolder;

// Sets every platform service of this folder to its headless back end: the data folder (first
// completing a save a killed run left half made) and a preference store kept in it (in memory when `folder` is null), silent audio, haptics,
// address opener, toast, quality levels, screen sleep, cursor lock, input, and a clock that
// starts at the machine's time and advances with the engine's unscaled time.
void installHeadlessServices(Engine& engine, std::shared_ptr<DataFolder> folder);

}  // namespace sf
