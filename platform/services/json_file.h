#pragma once
// Small JSON files the stores of the data folder keep (preferences, consent): read whole,
// replaced atomically, and told apart as missing, readable or damaged.
#include <nlohmann/json.hpp>

#include <string>

namespace sf {

struct JsonFileRead {
  enum class State { missing, ok, damaged };
  State state = State::missing;
  nlohmann::json doc;  // an object when ok
  std::string why;     // what is wrong when damaged
};

// A file that cannot be read, holds binary data, is not JSON or not a JSON object is damaged.
JsonFileRead readJsonObjectFile(const std::string& path);

// Moves a damaged file aside (save::moveAside) and logs "Damaged <what> file <path> (<why>);
// moved to <aside>, <then>". Returns where it went, "" when it could not be moved.
std::string setDamagedFileAside(const std::string& path, const char* what, const std::string& why, const char* then);

// Writes the document (one space indents, a final newline) in place of the file; "" or what failed.
std::string writeJsonFileAtomic(const std::string& path, const nlohmann::json& doc);

}  // namespace sf
