#pragma once
// What the player is told while saves fail (a full device, a folder that cannot be written): the
// game plays on, and without this the session would be lost unseen. "While" is while some file's
// latest save failed: a purchase whose file did not get its bytes is at stake until it does.
#include <cstdint>
#include <optional>
#include <string>

namespace sf {
namespace save {
struct SaveHealth;
}

class SaveWarning {
 public:
  static constexpr double kShownSeconds = 6;    // on screen each time
  static constexpr double kRepeatSeconds = 60;  // shown again at most this often while saves fail
  static constexpr const char* kDeviceFull = "Progress cannot be saved: the device is full";
  static constexpr const char* kNotWritable = "Progress cannot be saved: the game's folder cannot be written";

  // Follows the save layer, once a frame; `now` in unscaled seconds.
  void update(double now);
  void update(double now, const save::SaveHealth& health);

  // The line on screen now, "" when none.
  const std::string& text() const { return text_; }
  // How many times it was shown, and the last text shown ("" before the first).
  int timesShown() const { return shown_; }
  const std::string& lastShown() const { return last_; }

 private:
  std::string text_, last_;
  int shown_ = 0;
  std::optional<double> shownAt_;
  std::uint64_t failuresAtShow_ = 0;
};

}  // namespace sf
