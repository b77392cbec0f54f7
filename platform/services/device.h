#pragma once
// Small device services the game talks to. Each is an interface with a headless back end
// (silent, keeps state) and a recording test double.
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace sf {

// ---- haptic pulse
struct HapticPulse {
  float intensity = 0;
  float sharpness = 0;
};

class Haptics {
 public:
  virtual ~Haptics() = default;
  // One transient pulse; both values 0..1.
  virtual void pulse(float intensity, float sharpness) = 0;
};

class HeadlessHaptics : public Haptics {
 public:
  void pulse(float intensity, float sharpness) override;
  int count() const { return count_; }
  HapticPulse last() const { return last_; }

 private:
  int count_ = 0;
  HapticPulse last_;
};

class RecordingHaptics : public Haptics {
 public:
  void pulse(float intensity, float sharpness) override { pulses.push_back({intensity, sharpness}); }
  std::vector<HapticPulse> pulses;
};

// ---- address opener
// Opens only http and https addresses; anything else is refused with an error line.
class AddressOpener {
 public:
  virtual ~AddressOpener() = default;
  bool open(std::string_view address);
  // Whether the address would be opened.
  static bool acceptable(std::string_view address);

 protected:
  virtual void openChecked(const std::string& address) = 0;
};

class HeadlessAddressOpener : public AddressOpener {
 public:
  static constexpr size_t kKept = 64;
  const std::string& last() const { return last_; }
  int count() const { return count_; }
  // The latest addresses opened, oldest first.
  const std::deque<std::string>& opened() const { return opened_; }

 protected:
  void openChecked(const std::string& address) override;

 private:
  std::string last_;
  std::deque<std::string> opened_;
  int count_ = 0;
};

class RecordingAddressOpener : public AddressOpener {
 public:
  std::vector<std::string> opened;

 protected:
  void openChecked(const std::string& address) override { opened.push_back(address); }
};

// ---- toast
class Toast {
 public:
  virtual ~Toast() = default;
  // A short on-screen message.
  virtual void show(std::string_view text) = 0;
};

class HeadlessToast : public Toast {
 public:
  static constexpr size_t kKept = 64;
  void show(std::string_view text) override;
  // The latest messages, oldest first; drawing shows the last one.
  const std::deque<std::string>& shown() const { return shown_; }
  int count() const { return count_; }

 private:
  std::deque<std::string> shown_;
  int count_ = 0;
};

class RecordingToast : public Toast {
 public:
  void show(std::string_view text) override { shown.emplace_back(text); }
  std::vector<std::string> shown;
};

// ---- graphics quality levels
class QualityLevels {
 public:
  virtual ~QualityLevels() = default;
  virtual const std::vector<std::string>& names() const = 0;
  virtual int level() const = 0;
  // Levels outside the table are clamped to it.
  virtual void setLevel(int level) = 0;
};

class HeadlessQualityLevels : public QualityLevels {
 public:
  explicit HeadlessQualityLevels(std::vector<std::string> names = {"Lowest", "Low", "Medium", "High", "Highest"},
                                 int level = 2);
  const std::vector<std::string>& names() const override { return names_; }
  int level() const override { return level_; }
  void setLevel(int level) override;

 private:
  std::vector<std::string> names_;
  int level_ = 0;
};

class RecordingQualityLevels : public HeadlessQualityLevels {
 public:
  using HeadlessQualityLevels::HeadlessQualityLevels;
  void setLevel(int level) override {
    requested.push_back(level);
    HeadlessQualityLevels::setLevel(level);
  }
  std::vector<int> requested;
};

// ---- screen sleep timeout
class ScreenSleep {
 public:
  static constexpr int kNever = -1;
  static constexpr int kSystemSetting = -2;
  virtual ~ScreenSleep() = default;
  // Seconds of no input before the screen dims, or kNever / kSystemSetting.
  virtual void setTimeout(int seconds) = 0;
  virtual int timeout() const = 0;
};

class HeadlessScreenSleep : public ScreenSleep {
 public:
  void setTimeout(int seconds) override { timeout_ = seconds; }
  int timeout() const override { return timeout_; }

 private:
  int timeout_ = kSystemSetting;
};

class RecordingScreenSleep : public HeadlessScreenSleep {
 public:
  void setTimeout(int seconds) override {
    requested.push_back(seconds);
    HeadlessScreenSleep::setTimeout(seconds);
  }
  std::vector<int> requested;
};

// ---- cursor lock
enum class CursorLockMode { none, locked, confined };

class CursorLock {
 public:
  virtual ~CursorLock() = default;
  virtual void setMode(CursorLockMode mode) = 0;
  virtual CursorLockMode mode() const = 0;
};

class HeadlessCursorLock : public CursorLock {
 public:
  void setMode(CursorLockMode mode) override { mode_ = mode; }
  CursorLockMode mode() const override { return mode_; }

 private:
  CursorLockMode mode_ = CursorLockMode::none;
};

class RecordingCursorLock : public HeadlessCursorLock {
 public:
  void setMode(CursorLockMode mode) override {
    requested.push_back(mode);
    HeadlessCursorLock::setMode(mode);
  }
  std::vector<CursorLockMode> requested;
};

}  // namespace sf
