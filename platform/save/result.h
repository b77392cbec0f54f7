#pragma once
// Error values for the save layer: nothing here throws into the game.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace sf::save {

struct Error {
  // NotRegular: something other than a regular file stands at the path (a folder, a FIFO, a
  // device); it is not ours to read, move or delete.
  enum class Kind { Format, NotFound, Io, Invalid, NotRegular };
  Kind kind = Kind::Format;
  std::string file;
  std::size_t offset = 0;  // byte offset for Format errors
  std::string reason;

  // "file: byte 12: reason" for format errors, "file: reason" otherwise.
  std::string message() const;
};

Error formatError(std::string file, std::size_t offset, std::string reason);
Error ioError(std::string file, std::string reason, Error::Kind kind = Error::Kind::Io);
Error invalidError(std::string reason);

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : e_(std::move(error)) {}
  bool ok() const { return !e_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *e_; }

 private:
  std::optional<Error> e_;
};

using Status = Result<void>;

}  // namespace sf::save
