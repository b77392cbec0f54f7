#include "platform/services/json_file.h"

#include <algorithm>

#include "platform/engine/log.h"
#include "platform/save/file_io.h"

namespace sf {

JsonFileRead readJsonObjectFile(const std::string& path) {
  JsonFileRead out;
  auto bytes = save::readFile(path);
  auto damaged = [&](std::string why) {
    out.state = JsonFileRead::State::damaged;
    out.why = std::move(why);
    return out;
  };
  if (!bytes) {
    if (bytes.error().kind == save::Error::Kind::NotFound) return out;
    return damaged(bytes.error().message());
  }
  // The parser stops at a NUL byte; a text file never holds one.
  if (std::find(bytes->begin(), bytes->end(), std::uint8_t{0}) != bytes->end()) return damaged("binary data in the file");
  nlohmann::json doc = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
  if (doc.is_discarded()) return damaged("not valid JSON");
  if (!doc.is_object()) return damaged("not a JSON object");
  out.state = JsonFileRead::State::ok;
  out.doc = std::move(doc);
  return out;
}

std::string setDamagedFileAside(const std::string& path, const char* what, const std::string& why, const char* then) {
  const save::Result<std::string> aside = save::moveAside(path);
  if (!aside) {
    Log::errorf("Damaged {} file {} ({}); it could not be moved aside ({}), {}", what, path, why, aside.error().reason,
                then);
    return {};
  }
  Log::errorf("Damaged {} file {} ({}); moved to {}, {}", what, path, why, aside.value(), then);
  return aside.value();
}

std::string writeJsonFileAtomic(const std::string& path, const nlohmann::json& doc) {
  const std::string text = doc.dump(1) + "\n";
  auto st = save::writeFileAtomic(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return st ? std::string() : st.error().message();
}

}  // namespace sf
