#pragma once
// A map for the handful of keys a save file has: a linear scan over inline
// slots while small (no allocation), a hash table once it grows, so hostile
// files stay linear too. And a list that keeps its first items inline.
#include <type_traits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sf::save {

template <class K, class V, class Hash = std::hash<K>>
class SmallMap {
 public:
  static constexpr std::size_t kLinear = 16;

  const V* find(const K& key) const {
    if (big_) {
      auto it = big_->find(key);
      return it == big_->end() ? nullptr : &it->second;
    }
    for (std::size_t i = 0; i < size_; ++i)
      if (small_[i].key == key) return &small_[i].value;
    return nullptr;
  }

  // False when the key was there already.
  bool insert(const K& key, V value) {
    if (!big_ && size_ < kLinear) {
      for (std::size_t i = 0; i < size_; ++i)
        if (small_[i].key == key) return false;
      small_[size_++] = Slot{key, std::move(value)};
      return true;
    }
    if (find(key)) return false;
    if (!big_) {
      big_ = std::make_unique<std::unordered_map<K, V, Hash>>();
      big_->reserve(kLinear * 4);
      for (std::size_t i = 0; i < size_; ++i) big_->emplace(small_[i].key, std::move(small_[i].value));
      size_ = 0;
    }
    big_->emplace(key, std::move(value));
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
  std::unique_ptr<std::unordered_map<K, V, Hash>> big_;  // made once the slots are full
};

// A map from ids to values, for the ids a writer hands out: the small positive ones sit in
// place, told apart by one bit each; any other goes to a SmallMap.
template <class V>
class IdMap {
 public:
  static constexpr std::int32_t kInPlace = 64;
  const V* find(std::int32_t id) const {
    if (id >= 0 && id < kInPlace) return (seen_ >> id) & 1 ? &inPlace_[id] : nullptr;
    return rest_.find(id);
  }
  // False when the id was there already.
  [[gnu::always_inline]] bool insert(std::int32_t id, V value) {
    if (id >= 0 && id < kInPlace) [[likely]] {
      const std::uint64_t bit = std::uint64_t{1} << id;
      if (seen_ & bit) return false;
      seen_ |= bit;
      inPlace_[id] = value;
      return true;
    }
    return insertRest(id, value);
  }

 private:
  [[gnu::noinline]] bool insertRest(std::int32_t id, V value) { return rest_.insert(id, value); }
  static_assert(std::is_trivially_copyable_v<V>);
  std::uint64_t seen_ = 0;
  V inPlace_[kInPlace];  // set where seen_ has the id's bit
  SmallMap<std::int32_t, V> rest_;
};

// A list whose first N items live inline (no allocation); past them it moves to the heap.
template <class T, std::size_t N>
class SmallVec {
 public:
  static_assert(std::is_trivially_copyable_v<T> && std::is_default_constructible_v<T>);
  [[gnu::always_inline]] T& push_back(const T& v) {
    if (size_ < N) [[likely]] {
      small_[size_] = v;
      return small_[size_++];
    }
    return spill(v);
  }
  // Appends `n` copies of `v`; returns the index of the first.
  std::size_t append(std::size_t n, const T& v) {
    const std::size_t first = size_;
    if (size_ + n <= N) {
      for (std::size_t i = 0; i < n; ++i) small_[size_ + i] = v;
      size_ += n;
      return first;
    }
    if (size_ <= N) big_.assign(small_, small_ + size_);
    big_.insert(big_.end(), n, v);
    size_ += n;
    return first;
  }
  T& operator[](std::size_t i) { return size_ <= N ? small_[i] : big_[i]; }
  const T& operator[](std::size_t i) const { return size_ <= N ? small_[i] : big_[i]; }
  T& back() { return (*this)[size_ - 1]; }
  std::size_t size() const { return size_; }
  T* begin() { return size_ <= N ? small_ : big_.data(); }
  T* end() { return begin() + size_; }
  const T* begin() const { return size_ <= N ? small_ : big_.data(); }
  const T* end() const { return begin() + size_; }

 private:
  [[gnu::noinline]] T& spill(const T& v) {
    if (size_ == N) big_.assign(small_, small_ + N);
    big_.push_back(v);
    ++size_;
    return big_.back();
  }
  T small_[N];
  std::size_t size_ = 0;
  std::vector<T> big_;
};

}  // namespace sf::save
