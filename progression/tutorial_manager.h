#pragma once
// The tutorial: leads a new game through designer-made tasks, each showing its hints, hiding
// what would distract, and pointing the camera at its target for a moment; the objects the
// player uses report the tasks they complete. At its end the courier and the interstitial
// countdown start and the tutorial switches itself off for good.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "state/records/records.h"
#include "state/tutorial_link.h"

namespace sf {

class GameManager;
class FollowCamera;

// One task.
struct Tutorials {
  std::vector<Handle<SceneObject>> toOnObjs;  // shown while the task is on
  std::vector<Handle<SceneObject>> toOfObjs;  // kept hidden while it is current
  std::int32_t priceOfTutorial = 0;           // the task starts once the wallet holds this much
  std::int32_t taskId = 0;  // what reporters name to complete it
  float nexttaskOnnerTime = 0;  // seconds from completing this task to starting the next
  bool cameraeffect = true;
  Handle<SceneObject> targetofcam;
  SF_RECORD(Tutorials, toOnObjs, toOfObjs, priceOfTutorial, taskId, nexttaskOnnerTime, cameraeffect, targetofcam)
};

class TutorialManager : public Component, public TutorialLink {
  SF_COMPONENT(TutorialManager)
 public:
  static TutorialManager* instance;

  std::vector<Tutorials> tutorials;
  std::int32_t currentTutroialno = 0;
  bool tutCompleted = false;
  Handle<GameManager> gm;
  Handle<FollowCamera> vcam;
  Handle<SceneObject> PizaTutCompleteCam;
  Handle<SceneObject> upgrdationpanel;
  std::string savePath;
  Savingtutdata savings;

  static constexpr double kShotSeconds = 5.0;
  static constexpr double kWalletRecheck = 1.0;
  // From the last task's delay to the completion view, and from there to the timers.
  static constexpr double kFinishSeconds = 3.0;
  static constexpr double kFinishViewSeconds = 5.0;

  ~TutorialManager() override;
  static void describe(TypeBuilder<Self>& t);

  void onCreated() override;
  void onFrame() override;

  void TutTaskComp(int taskToCompleteId) override;
  bool Completed() override;
  void Resume() override;
  void TutorialOnner();
  void TutorialComp();

  void Save();
  void Load() override;
  void Clear() override;
  const std::string& saveFile() const override { return savePath; }

  // The current task, or null when the index is outside the tasks.
  const Tutorials* currentTask() const;
  bool waitingForCash() const;

 private:
  GameManager* manager() const;
  Routine CameraShot(Handle<SceneObject> target);
  Routine NextTask(std::uint32_t turn, float delay);
  Routine Finish();

  // Which completion may start the next task: a task completed during the previous one's
  // delay takes the start over, so a task is never started twice.
  std::uint32_t turn_ = 0;
};

}  // namespace sf
