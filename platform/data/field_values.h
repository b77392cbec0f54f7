#pragma once
// A field's value as a stream of plain values, for the readers that need no JSON: the loaded
// form of a scene kept between loads (scene_cache.h) and the replay's state check
// (fingerprint.h). Each field codec (registry.h) gives its value to a ValueSink one piece at a
// time, and reads the same pieces back from a PackedReader.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sf {

class Asset;
class Component;
class Registry;
class SceneObject;

// Where a field's value goes, piece by piece, in the order the codec gives them.
class ValueSink {
 public:
  virtual ~ValueSink() = default;
  virtual const Registry& registry() const = 0;
  // Whether records give their run-time state members too (the dump shows them; no file sets
  // them).
  virtual bool withState() const = 0;

  virtual void integer(std::int64_t v) = 0;
  virtual void real(double v) = 0;
  virtual void flag(bool v) = 0;
  virtual void text(std::string_view v) = 0;
  // A length that the pieces of so many items follow.
  virtual void count(std::size_t n) = 0;
  // References; null for none.
  virtual void object(const SceneObject* o) = 0;
  virtual void component(const Component* c) = 0;
  virtual void asset(const Asset* a) = 0;
  // A reference whose target has been destroyed.
  virtual void gone() = 0;
  // A value only code makes (a handler set in code), which no file could give back.
  virtual void foreign(const char* what) = 0;
};

// A fault in packed values: short, out of range, naming what does not exist.
struct PackError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads back what a packing sink wrote. Every read checks what is left and throws PackError.
// References to scene objects are set once the objects exist: the reader calls `set` then.
class PackedReader {
 public:
  explicit PackedReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  virtual ~PackedReader() = default;
  virtual const Registry& registry() const = 0;

  std::int64_t integer();
  std::int32_t int32();
  double real();
  float real32();
  bool flag();
  std::string text();
  std::string_view textView();
  // A length of items of at least `minBytes` bytes each: never more than the bytes left hold.
  std::size_t count(std::size_t minBytes = 1);
  // The next `n` bytes as they are.
  std::span<const std::uint8_t> take(std::size_t n);

  virtual Asset* asset() = 0;
  virtual void object(std::function<void(SceneObject*)> set) = 0;
  virtual void component(std::function<void(Component*)> set) = 0;
  // Runs once every reference read before it is set (a handler's parts, an event's handlers).
  virtual void later(std::function<void()> fn) = 0;
  // What template fields read here place their copies from (the loader's), or null.
  virtual std::shared_ptr<void> templateSource() const { return nullptr; }
  // Whether designer data has added the value `v` to the enumeration (a kind of goods a table
  // brings).
  virtual bool addedValue(const std::string& enumeration, std::int64_t v) const {
    (void)enumeration, (void)v;
    return false;
  }

  std::size_t left() const { return bytes_.size() - pos_; }
  std::size_t position() const { return pos_; }

 protected:
  [[noreturn]] void fail(const std::string& what) const;

 private:
  std::uint64_t varint();
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// A 64-bit summary of bytes, eight at a time: equal for equal bytes, and for different bytes
// almost never.
std::uint64_t contentHash(std::span<const std::byte> bytes);

// The bytes a PackedReader reads: integers as zig-zag varints, reals as 8 bytes, texts with
// their length first.
class PackedBytes {
 public:
  void integer(std::int64_t v) { varint((std::uint64_t(v) << 1) ^ std::uint64_t(v >> 63)); }
  void real(double v);
  void flag(bool v) { out_.push_back(v ? 1 : 0); }
  void text(std::string_view v);
  void count(std::size_t n) { varint(n); }
  void raw(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  std::vector<std::uint8_t>& bytes() { return out_; }

 private:
  void varint(std::uint64_t v);
  std::vector<std::uint8_t> out_;
};

}  // namespace sf
