/*
 * Loads the consent record once at construction, checks it entry by entry, and writes it back when
 * the status or choice changes. Content it does not recognise rejects the whole file through
 * setAside, which resets both values. An empty path_ means there is no file; set and reset then
 * change memory only and report success.
 */
#include "platform/ads/consent_store.h"

#include <nlohmann/json.hpp>

#include "platform/engine/log.h"
#include "platform/save/file_io.h"
#include "platform/services/data_folder.h"
#include "platform/services/json_file.h"

namespace sf::ads {

using nlohmann::json;

namespace {
// These words are part of the file format: read matches them against the stored text, so changing
// one makes existing files that hold it count as damaged.
const char* choiceName(ConsentChoice c) {
  switch (c) {
    case ConsentChoice::consent: return "consent";
    case ConsentChoice::doNotConsent: return "doNotConsent";
    case ConsentChoice::none: break;
  }
  return "none";
}
}  // namespace

ConsentStore::ConsentStore(const DataFolder& folder, std::string fileName) {
  if (auto p = folder.fileNamed(fileName)) {
    path_ = *p;
    read();
  } else {
    Log::errorf("The consent status is kept in memory only: no usable file name \"{}\"", fileName);
  }
}

void ConsentStore::read() {
  const auto file = readJsonObjectFile(path_);
  // An I/O error says nothing about the content, so it is handled apart from damage and does not
  // go through setAside.
  if (!file && file.error().kind == Error::Kind::Io) return stopOnUnreadableFile(file.error());
  if (!file) return setAside(file.error().message());
  if (!*file) return;  // never asked yet
  const json& doc = **file;
  for (auto& [key, v] : doc.items())
    if (key != "status" && key != "choice") return setAside("unknown entry \"" + key + "\"");
  auto st = doc.find("status");
  if (st == doc.end() || !st->is_number_integer()) return setAside("no whole-number \"status\"");
  const long long n = st->get<long long>();
  if (n < 0 || n > 3) return setAside("status " + std::to_string(n) + " is not 0 to 3");
  ConsentChoice choice = ConsentChoice::none;
  // The choice may be absent: a file with only status 3 loads as obtained with choice none.
  if (auto c = doc.find("choice"); c != doc.end()) {
    if (!c->is_string()) return setAside("\"choice\" is not a text");
    const std::string name = c->get<std::string>();
    bool known = false;
    for (ConsentChoice k : {ConsentChoice::none, ConsentChoice::consent, ConsentChoice::doNotConsent})
      if (name == choiceName(k)) choice = k, known = true;
    if (!known) return setAside("unknown choice \"" + name + "\"");
  }
  // Assigned only after the checks above have passed, so a rejected file never leaves one value
  // behind.
  status_ = ConsentStatus(n);
  choice_ = choice;
}

void ConsentStore::setAside(const std::string& why) {
  status_ = ConsentStatus::undetermined;
  choice_ = ConsentChoice::none;
  movedAside_ = setAsideDamagedFile(path_, "consent file", why, "the user is asked again");
}

bool ConsentStore::set(ConsentStatus status, ConsentChoice choice) {
  if (status == status_ && choice == choice_) return true;
  status_ = status;
  choice_ = choice;
  if (path_.empty()) return true;
  return writeJsonFile(path_, json{{"status", int(status)}, {"choice", choiceName(choice)}}, "the consent status");
}

bool ConsentStore::reset() {
  status_ = ConsentStatus::undetermined;
  choice_ = ConsentChoice::none;
  if (path_.empty()) return true;
  auto r = save::removeFile(path_);
  SF_FAIL_IF_V(!r, false, "Cannot remove the consent file: {}", r.error().message());
  return true;
}

}  // namespace sf::ads
