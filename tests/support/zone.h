#pragma once
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace sf::test {

// Sets the process's time zone (TZ) for as long as it lives.
class Zone {
 public:
  explicit Zone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~Zone() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  Zone(const Zone&) = delete;
  Zone& operator=(const Zone&) = delete;

 private:
  std::optional<std::string> old_;
};

// A zone with daylight saving: summer time 2027 starts on 28 March at 02:00 and ends on
// 31 October at 03:00. The zone data ships in Debian's tzdata.
inline constexpr const char* kBerlin = "Europe/Berlin";

}  // namespace sf::test
