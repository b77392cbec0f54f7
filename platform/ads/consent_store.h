#pragma once
// The consent status and the user's answer, kept in a file of their own in the data folder and
// replaced atomically on every change. A damaged file is logged, moved aside, and the status
// starts undetermined (the user is asked again).
#include <string>

#include "platform/ads/sdk.h"

namespace sf {
class DataFolder;
}

namespace sf::ads {

// The user's answer on the consent form.
enum class ConsentChoice { none, consent, doNotConsent };

class ConsentStore {
 public:
  static constexpr const char* kFileName = "consent.json";

  explicit ConsentStore(const DataFolder& folder, std::string fileName = kFileName);
  // Kept in memory only.
  ConsentStore() = default;

  ConsentStatus status() const { return status_; }
  ConsentChoice choice() const { return choice_; }
  // False (with an error line) when the file cannot be written; the values hold for this run.
  bool set(ConsentStatus status, ConsentChoice choice);
  // Back to undetermined, and the file removed.
  bool reset();

  const std::string& filePath() const { return path_; }
  const std::string& movedAside() const { return movedAside_; }

 private:
  void read();
  void setAside(const std::string& why);

  std::string path_;
  std::string movedAside_;
  ConsentStatus status_ = ConsentStatus::undetermined;
  ConsentChoice choice_ = ConsentChoice::none;
};

}  // namespace sf::ads
