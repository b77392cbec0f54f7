#pragma once
// A small JSON document kept in one file of the data folder: read whole, replaced atomically on
// every change, and set aside (never deleted) when it is damaged, so the player's data stays
// recoverable and the game starts empty instead of crashing.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "platform/engine/result.h"

namespace sf {

// Reads the file as one JSON object: none when the file is missing (no damage), the error when
// it is unusable.
Result<std::optional<nlohmann::json>> readJsonObjectFile(const std::string& path);

// Moves the damaged file aside with one error line: "Damaged <what> <path> (<why>); moved to
// <aside>, <then>". Returns where it went ("" when it could not be moved).
std::string setAsideDamagedFile(const std::string& path, const std::string& what, const std::string& why,
                                const std::string& then = "starting empty");

// Replaces the file with the document; false when it cannot, with an error line "Cannot save
// <what>: ..." the first time since the file was last written. Inside a commit group it joins
// the group (save::CommitGroup) and says true.
bool writeJsonFile(const std::string& path, const nlohmann::json& doc, const std::string& what);

}  // namespace sf
