#include "platform/services/json_file.h"

#include <algorithm>

#include "platform/engine/log.h"
#include "platform/save/file_io.h"

namespace sf {

JsonFileRead readJsonObjectFile(const std::string& path) {
  auto bytes = save::readFile(path);
  if (!bytes) {
    if (bytes.error().kind == save::Error::Kind::NotFound) return {};  // a new installation
    return {std::nullopt, bytes.error().message()};
  }
  // The parser stops at a NUL byte; a text file never holds one.
  if (std::find(bytes->begin(), bytes->end(), std::uint8_t{0}) != bytes->end()) return {std::nullopt, "binary data in the file"};
  nlohmann::json doc = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
  if (doc.is_discarded()) return {std::nullopt, "not valid JSON"};
  if (!doc.is_object()) return {std::nullopt, "not a JSON object"};
  return {std::move(doc), ""};
}

std::string setAsideDamagedFile(const std::string& path, const std::string& what, const std::string& why,
                                const std::string& then) {
  const save::Result<std::string> aside = save::moveAside(path);
  if (!aside) {
    Log::errorf("Damaged {} {} ({}); it could not be moved aside ({}), {}", what, path, why, aside.error().reason,
                then);
    return {};
  }
  Log::errorf("Damaged {} {} ({}); moved to {}, {}", what, path, why, aside.value(), then);
  return aside.value();
}

bool writeJsonFile(const std::string& path, const nlohmann::json& doc, const std::string& what) {
  const std::string text = doc.dump(1) + "\n";
  auto st = save::writeFileAtomic(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!st) {
    Log::errorf("Cannot save {}: {}", what, st.error().message());
    return false;
  }
  return true;
}

}  // namespace sf
