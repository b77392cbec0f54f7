#pragma once

namespace sf {

// What a room asks of its section's worker: look again for the shelves it stocks, after the
// room has restored them or a shelf has opened.
class SectionWorker {
 public:
  virtual ~SectionWorker() = default;
  virtual void StackForMeadder() = 0;
};

}  // namespace sf
