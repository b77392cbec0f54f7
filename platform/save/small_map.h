#pragma once
// A map for the handful of keys a save file has: a linear scan over inline
// slots while small (no allocation), a hash table once it grows, so hostile
// files stay linear too.
#include <type_traits>
#include <cstddef>
#include <unordered_map>
#include <utility>

namespace sf::save {

template <class K, class V, class Hash = std::hash<K>>
class SmallMap {
 public:
  static constexpr std::size_t kLinear = 16;

  const V* find(const K& key) const {
    if (!big_.empty()) {
      auto it = big_.find(key);
      return it == big_.end() ? nullptr : &it->second;
    }
    for (std::size_t i = 0; i < size_; ++i)
      if (small_[i].key == key) return &small_[i].value;
    return nullptr;
  }

  // False when the key was there already.
  bool insert(const K& key, V value) {
    if (find(key)) return false;
    if (big_.empty() && size_ < kLinear) {
      small_[size_++] = Slot{key, std::move(value)};
      return true;
    }
    if (big_.empty()) {
      big_.reserve(kLinear * 4);
      for (std::size_t i = 0; i < size_; ++i) big_.emplace(small_[i].key, std::move(small_[i].value));
      size_ = 0;
    }
    big_.emplace(key, std::move(value));
    return true;
  }

 private:
  // Left unset until used: clearing them would cost more than the lookups.
  struct Slot {
    K key;
    V value;
  };
  static_assert(std::is_trivially_destructible_v<K> && std::is_trivially_destructible_v<V>);
  Slot small_[kLinear];
  std::size_t size_ = 0;
  std::unordered_map<K, V, Hash> big_;
};

}  // namespace sf::save
