#include "platform/services/json_file.h"

#include <algorithm>

#include "platform/engine/log.h"
#include "platform/save/file_io.h"

namespace sf {

Result<std::optional<nlohmann::json>> readJsonObjectFile(const std::string& path) {
  auto bytes = save::readFile(path);
  if (!bytes) {
    if (bytes.error().kind == Error::Kind::NotFound) return std::optional<nlohmann::json>();  // a new installation
    return bytes.error();  // keeps its kind: a folder or a FIFO is NotRegular
  }
  // The parser stops at a NUL byte; a text file never holds one.
  if (std::find(bytes->begin(), bytes->end(), std::uint8_t{0}) != bytes->end()) return Error("binary data in the file");
  // The final false turns parse exceptions off: bad text gives a discarded value, which the next
  // line tests.
  nlohmann::json doc = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
  if (doc.is_discarded()) return Error("not valid JSON");
  if (!doc.is_object()) return Error("not a JSON object");
  return std::optional<nlohmann::json>(std::move(doc));
}

std::string setAsideDamagedFile(const std::string& path, const std::string& what, const std::string& why,
                                const std::string& then) {
  const Result<std::string> aside = save::moveAside(path);
  SF_FAIL_IF_V(!aside, {}, "Damaged {} {} ({}); it could not be moved aside ({}), {}", what, path, why,
               aside.error().reason, then);
  Log::errorf("Damaged {} {} ({}); moved to {}, {}", what, path, why, aside.value(), then);
  return aside.value();
}

bool writeJsonFile(const std::string& path, const nlohmann::json& doc, const std::string& what) {
  const std::string text = doc.dump(1) + "\n";
  auto st = save::writeFileAtomic(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (st) return true;
  // While the disk stays full every change fails: one line until the file is written again.
  if (save::firstFailureSinceWritten(path)) Log::errorf("Cannot save {}: {}", what, st.error().message());
  return false;
}

}  // namespace sf
