#pragma once
// A map for the handful of keys a save file has: a linear scan while small,
// a hash table once it grows, so hostile files stay linear too.
#include <unordered_map>
#include <utility>
#include <vector>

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
    for (const auto& [k, v] : small_)
      if (k == key) return &v;
    return nullptr;
  }

  // False when the key was there already.
  bool insert(const K& key, V value) {
    if (find(key)) return false;
    if (big_.empty() && small_.size() < kLinear) {
      if (small_.empty()) small_.reserve(kLinear);
      small_.emplace_back(key, std::move(value));
      return true;
    }
    if (big_.empty()) {
      big_.reserve(kLinear * 4);
      for (auto& kv : small_) big_.emplace(std::move(kv));
      small_.clear();
    }
    big_.emplace(key, std::move(value));
    return true;
  }

 private:
  std::vector<std::pair<K, V>> small_;
  std::unordered_map<K, V, Hash> big_;
};

}  // namespace sf::save
