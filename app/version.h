#pragma once
// Which game this is: its version, and the commit it was built from when built from a checkout.
#include <string>

namespace sf {

struct GameVersion {
  std::string version;  // "0.1.0"
  std::string commit;   // the full commit id; "" when not built from a checkout
  bool modified = false;  // built with changes to the commit's files

  // "0.1.0 (1633124a0c3d, modified)".
  std::string text() const {
    if (commit.empty()) return version;
    return version + " (" + commit.substr(0, 12) + (modified ? ", modified)" : ")");
  }
  bool operator==(const GameVersion&) const = default;
};

const GameVersion& gameVersion();

}  // namespace sf
