/*
 * Sets the screen to never sleep and schedules LoadSplash, which starts an asynchronous load of
 * the menu scene and keeps it in load_ for menuLoad to return.
 */
#include "frontend/splash_controller.h"

#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/services/device.h"

namespace sf {

SF_REGISTER_TYPE(SplashController);

void SplashController::describe(TypeBuilder<SplashController>& t) { t.ops(SF_MEMBERS(LoadSplash)); }

void SplashController::onFirstActivated() {
  if (ScreenSleep* s = engine().service<ScreenSleep>()) s->setTimeout(ScreenSleep::kNever);
  schedule("LoadSplash", kWait, [this] { LoadSplash(); });
}

void SplashController::LoadSplash() { load_ = engine().loadSceneAsync(kMenuScene); }

}  // namespace sf
