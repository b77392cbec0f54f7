/*
 * Headless back ends that keep in memory what they were asked to do, and the check that stands in
 * front of address opening. AddressOpener::open tests the address first and only then hands it to
 * the back end's openChecked, so a back end does not repeat the test. The toast and address lists
 * stop at kKept entries, dropping the oldest, while their counts go on rising.
 */
#include "platform/services/device.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/engine/log.h"

namespace sf {
namespace {

// Keeps control characters out of the log line that quotes a refused address.
std::string printable(std::string_view s) {
  std::string out;
  for (unsigned char c : s.substr(0, 512)) {
    if (c < 0x20 || c == 0x7f)
      out += fmt::format("\\x{:02x}", c);
    else
      out += char(c);
  }
  if (s.size() > 512) out += "...";
  return out;
}

// Only s is lowered, so prefix has to be given in lower case.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// std::clamp would let NaN through; infinity also gives 0 here, not 1.
float unit(float v) { return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f; }

}  // namespace

void HeadlessHaptics::pulse(float intensity, float sharpness) {
  ++count_;
  last_ = {unit(intensity), unit(sharpness)};
}

bool AddressOpener::acceptable(std::string_view a) {
  size_t rest;
  if (startsWithNoCase(a, "https://"))
    rest = 8;
  else if (startsWithNoCase(a, "http://"))
    rest = 7;
  else
    return false;
  // Whitespace, control characters and quotes have no place in an address we hand on.
  for (unsigned char c : a)
    if (c <= 0x20 || c == 0x7f || c == '"' || c == '\\' || c == '<' || c == '>' || c == '`') return false;
  const size_t hostEnd = a.find_first_of("/?#", rest);
  const std::string_view host = a.substr(rest, hostEnd == std::string_view::npos ? a.npos : hostEnd - rest);
  return !host.empty();
}

bool AddressOpener::open(std::string_view address) {
  SF_FAIL_IF_V(!acceptable(address), false,
               "Refused to open the address \"{}\": only http and https addresses are opened", printable(address));
  openChecked(std::string(address));
  return true;
}

void HeadlessAddressOpener::openChecked(const std::string& address) {
  last_ = address;
  if (opened_.size() >= kKept) opened_.pop_front();
  opened_.push_back(address);
  ++count_;
}

void HeadlessToast::show(std::string_view text) {
  if (shown_.size() >= kKept) shown_.pop_front();
  shown_.emplace_back(text);
  ++count_;
}

HeadlessQualityLevels::HeadlessQualityLevels(std::vector<std::string> names, int level)
    : names_(std::move(names)) {
  if (names_.empty()) names_.push_back("Default");
  // Called from the constructor, this runs the version of this class even for a derived object, so
  // RecordingQualityLevels does not list the starting level as requested.
  setLevel(level);
}

void HeadlessQualityLevels::setLevel(int level) { level_ = std::clamp(level, 0, int(names_.size()) - 1); }

}  // namespace sf
