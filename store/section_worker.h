#pragma once

namespace sf {

// What a room asks of its section's worker: look again for the shelves it stocks, after the
// room has restored them or a shelf has opened.
class SectionWorker {
 public:
  // What a designer file's reference to one is called in its messages.
  static constexpr const char* kTypeName = "Worker";
  virtual ~SectionWorker() = default;
  virtual void StackForMeadder() = 0;
};

}  // namespace sf
