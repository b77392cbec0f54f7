// Fuzz target: any bytes either fail cleanly or read to a graph that writes
// and reads back to itself.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/save/nrbf.h"
#include "state/records/records.h"

namespace {

template <class T>
void throughRecords(const sf::save::Graph& g) {
  auto r = sf::records::fromGraph<T>(g);
  if (!r) std::abort();  // a graph the reader accepted must convert
  const auto bytes = sf::records::encode(*r, g.library);
  if (!sf::records::decode<T>(bytes, "fuzz")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sf;
  const auto& schema = records::schema();
  auto g = save::decode(std::span<const std::uint8_t>(data, size), schema, "fuzz");
  if (!g) return 0;
  auto once = save::encode(*g);
  if (!once) std::abort();
  auto reread = save::decode(*once, schema, "fuzz");
  if (!reread) std::abort();
  auto twice = save::encode(*reread);
  if (!twice || *twice != *once) std::abort();

  const auto& root = g->nodes[static_cast<std::size_t>(g->root)].cls->name;
  records::Files::forEachRecord([&]<class T>() {
    if (root == records::className<T>()) throughRecords<T>(*g);
  });
  return 0;
}
