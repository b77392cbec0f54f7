#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace sf {

// Where what the loader can make again (the scenes' loaded forms) is kept between launches: the
// cache folder implements it. An entry may be missing, old or damaged; readers check it.
class CacheStore {
 public:
  virtual ~CacheStore() = default;
  virtual std::optional<std::vector<std::uint8_t>> read(std::string_view name) const = 0;
  virtual bool write(std::string_view name, std::span<const std::uint8_t> bytes) const = 0;
};

}  // namespace sf
