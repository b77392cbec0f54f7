#pragma once
// What the simulated phone's ads SDK puts over the screen's edges, for the layout of the
// widgets (platform/ui/screen.h): a banner view at the top or bottom of the phone's screen
// covers that edge up to its far side.
#include "platform/ui/screen.h"

namespace sf {

class AdBannerCovers : public ScreenCovers {
 public:
  explicit AdBannerCovers(const Engine& engine) : engine_(engine) {}
  EdgeInsets covered(const Screen& screen) const override;

 private:
  const Engine& engine_;
};

}  // namespace sf
