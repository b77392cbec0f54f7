/*
 * Passes the panel's opening and closing on to the ads manager, and does nothing when none is
 * found.
 */
#include "ads/rectangular_script.h"

#include "ads/mobile_ads_manager.h"
#include "platform/data/registry.h"

namespace sf {

SF_REGISTER_TYPE(RectangularScript);

void RectangularScript::onActivated() {
  if (MobileAdsManager* m = MobileAdsManager::Instance()) m->LoadRectangle();
}

void RectangularScript::onDeactivated() {
  if (MobileAdsManager* m = MobileAdsManager::Instance()) m->HideRectangle();
}

}  // namespace sf
