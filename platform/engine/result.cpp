/*
 * Builds the errors that Result and Status carry and turns them into one line of text.
 */
#include "platform/engine/result.h"

namespace sf {

std::string Error::message() const {
  if (kind == Kind::Failed) return file.empty() ? reason : file + ": " + reason;
  std::string out = file.empty() ? std::string("<memory>") : file;
  // Other kinds leave the offset out: ioError() and invalidError() just set it to 0.
  if (kind == Kind::Format) out += ": byte " + std::to_string(offset);
  out += ": ";
  out += reason;
  return out;
}

Error formatError(std::string file, std::size_t offset, std::string reason) {
  return Error{Error::Kind::Format, std::move(file), offset, std::move(reason)};
}

Error ioError(std::string file, std::string reason, Error::Kind kind) {
  return Error{kind, std::move(file), 0, std::move(reason)};
}

// With no file named, message() starts with "<memory>: ".
Error invalidError(std::string reason) { return Error{Error::Kind::Invalid, {}, 0, std::move(reason)}; }

}  // namespace sf
