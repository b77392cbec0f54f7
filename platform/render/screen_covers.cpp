#include "platform/render/screen_covers.h"

#include <algorithm>

#include "platform/ads/simulated.h"
#include "platform/engine/engine.h"

namespace sf {

EdgeInsets AdBannerCovers::covered(const Screen& screen) const {
  EdgeInsets e;
  const ads::SimulatedAds* sdk = engine_.service<ads::SimulatedAds>();
  if (!sdk) return e;
  // The ads' phone screen is the whole screen less its safe area, in its own pixels from the
  // top left.
  const ads::ScreenMetrics& m = sdk->screen();
  if (!(m.width > 0.f) || !(m.height > 0.f)) return e;
  const Rect phone = screen.safe();
  const float top = phone.max.y;
  const float unitsDown = phone.size().y / m.height;
  constexpr float kTouching = 0.5f;  // pixels
  for (const ads::BannerOnScreen& b : sdk->banners()) {
    const float upper = top - b.rect.y * unitsDown;                    // its top, in widget units
    const float lower = top - (b.rect.y + b.rect.height) * unitsDown;  // its bottom
    if (b.rect.y + b.rect.height >= m.height - kTouching)
      e.bottom = std::max(e.bottom, upper - screen.min.y);
    else if (b.rect.y <= kTouching)
      e.top = std::max(e.top, screen.max.y - lower);
  }
  return e;
}

}  // namespace sf
