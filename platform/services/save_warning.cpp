#include "platform/services/save_warning.h"

#include "platform/save/file_io.h"

namespace sf {

void SaveWarning::update(double now) { update(now, save::saveHealth()); }

void SaveWarning::update(double now, const save::SaveHealth& health) {
  if (health.unsavedFiles == 0) {
    // The files that failed are written now: the next failure is news again.
    text_.clear();
    shownAt_.reset();
    return;
  }
  // Again only when saves failed since it was last shown: a failure left from long ago is not.
  const bool due = !shownAt_ || (now - *shownAt_ >= kRepeatSeconds && health.failedWrites > failuresAtShow_);
  if (due) {
    text_ = last_ = health.deviceFull ? kDeviceFull : kNotWritable;
    ++shown_;
    shownAt_ = now;
    failuresAtShow_ = health.failedWrites;
  } else if (!text_.empty() && now - *shownAt_ >= kShownSeconds) {
    text_.clear();
  }
}

}  // namespace sf
