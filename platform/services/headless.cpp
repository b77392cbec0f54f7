/*
 * Fills an engine with services that need no window or device, each set under its interface type
 * so that code asking for the interface gets the headless back end. The folder comes first,
 * because its interrupted commit must be finished before the preference store is made on it.
 */
#include "platform/services/headless.h"

#include "platform/engine/engine.h"
#include "platform/services/audio.h"
#include "platform/services/clock.h"
#include "platform/services/data_folder.h"
#include "platform/services/device.h"
#include "platform/services/input.h"
#include "platform/services/preferences.h"

namespace sf {

void installHeadlessServices(Engine& engine, std::shared_ptr<DataFolder> folder) {
  if (folder) {
    // What a game killed in the middle of a save left is completed before anything is read.
    folder->openForGame();
    engine.setService<PreferenceStore>(std::make_shared<PreferenceStore>(*folder));
    // The move leaves folder null, so this has to follow the lines that use it.
    engine.setService<DataFolder>(std::move(folder));
  } else {
    engine.setService<PreferenceStore>(std::make_shared<PreferenceStore>());
  }
  engine.setService<Audio>(std::make_shared<HeadlessAudio>());
  engine.setService<Haptics>(std::make_shared<HeadlessHaptics>());
  engine.setService<AddressOpener>(std::make_shared<HeadlessAddressOpener>());
  engine.setService<Toast>(std::make_shared<HeadlessToast>());
  engine.setService<QualityLevels>(std::make_shared<HeadlessQualityLevels>());
  engine.setService<ScreenSleep>(std::make_shared<HeadlessScreenSleep>());
  engine.setService<CursorLock>(std::make_shared<HeadlessCursorLock>());
  // Input keeps a reference to the engine, which must outlive it.
  engine.setService<Input>(std::make_shared<Input>(engine));
  engine.setService<Clock>(std::make_shared<SimulatedClock>(engine, SystemClock().now()));
}

}  // namespace sf
