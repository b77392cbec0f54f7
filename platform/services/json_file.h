#pragma once
// A small JSON document kept in one file of the data folder: read whole, replaced atomically on
// every change, and set aside (never deleted) when it is damaged, so the player's data stays
// recoverable and the game starts empty instead of crashing.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace sf {

struct JsonFileRead {
  std::optional<nlohmann::json> doc;  // the file's JSON object; none when missing or damaged
  std::string damage;                 // why the file is unusable ("" when it is fine or missing)
};

// Reads the file as one JSON object. A missing file is no damage.
JsonFileRead readJsonObjectFile(const std::string& path);

// Moves the damaged file aside with one error line: "Damaged <what> <path> (<why>); moved to
// <aside>, <then>". Returns where it went ("" when it could not be moved).
std::string setAsideDamagedFile(const std::string& path, const std::string& what, const std::string& why,
                                const std::string& then = "starting empty");

// Replaces the file with the document; false (with an error line "Cannot save <what>: ...")
// when it cannot.
bool writeJsonFile(const std::string& path, const nlohmann::json& doc, const std::string& what);

}  // namespace sf
