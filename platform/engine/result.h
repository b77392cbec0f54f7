#pragma once
// The one way an operation tells its caller it failed: Status (done, or the error) and
// Result<T> (the value, or the error). Nothing returned through them throws. An action that
// only logs its fault and changes nothing uses SF_FAIL_IF (log.h) instead; "Errors" in
// ARCHITECTURE.md says which form fits where.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace sf {

struct Error {
  // Failed: any failure told in one line (the reason is the whole text). The others are a
  // file's: Format (damaged, at a byte), NotFound, Io, Invalid (a value refused before it was
  // written), and NotRegular (something other than a regular file stands at the path: a folder,
  // a FIFO, a device; it is not ours to read, move or delete).
  enum class Kind { Format, NotFound, Io, Invalid, NotRegular, Failed };
  Kind kind = Kind::Failed;
  std::string file;
  std::size_t offset = 0;  // byte offset for Format errors
  std::string reason;

  Error() = default;
  explicit Error(std::string text) : reason(std::move(text)) {}
  Error(Kind k, std::string f, std::size_t at, std::string why)
      : kind(k), file(std::move(f)), offset(at), reason(std::move(why)) {}

  // The reason for Failed (after "file: " when one is named); "file: byte 12: reason" for
  // format errors and "file: reason" for the other kinds ("<memory>" when no file was read).
  std::string message() const;
};

Error formatError(std::string file, std::size_t offset, std::string reason);
Error ioError(std::string file, std::string reason, Error::Kind kind = Error::Kind::Io);
Error invalidError(std::string reason);

namespace detail {
inline const Error& noError() {
  static const Error none;
  return none;
}
}  // namespace detail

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
  // An empty error (message "") when the result is ok.
  const Error& error() const {
    const Error* e = std::get_if<1>(&v_);
    return e ? *e : detail::noError();
  }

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
  const Error& error() const { return e_ ? *e_ : detail::noError(); }

 private:
  std::optional<Error> e_;
};

using Status = Result<void>;

}  // namespace sf
