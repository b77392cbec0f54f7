// Fuzz target: any bytes either fail cleanly as a recording or read to entries within what a
// session can hold, with a header that writes and reads back to itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/recording.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sf::replay;
  auto r = parseRecording(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
  if (!r) return 0;
  const std::string line = headerLine(r->header);
  auto header = parseHeader(line);
  if (!header || headerLine(*header) != line) std::abort();
  if (r->frames > kMostFrames) std::abort();
  for (const Entry& e : r->entries)
    if (e.kind == Entry::Kind::frame && !(e.dt >= 0 && e.dt <= kLongestFrame)) std::abort();
  return 0;
}
