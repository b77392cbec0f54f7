/*
 * Steps through a list of tasks by index: a task starts once the wallet holds its price, shows and
 * hides its objects, and ends when TutTaskComp receives its id. Completion moves the index on and
 * saves it, then NextTask waits out the delay and either starts the following task through
 * TutorialOnner or, past the last one, ends the tutorial through TutorialComp. Resume enters the
 * same chain from the saved index. currentTutroialno is the running position and savings the copy
 * that goes to the file.
 */
#include "progression/tutorial_manager.h"

#include "carriers/player.h"
#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/save/file_io.h"
#include "platform/services/follow_camera.h"
#include "platform/services/preferences.h"
#include "platform/ui/widgets.h"
#include "state/feedback.h"
#include "state/game_manager.h"
#include "state/saving.h"
#include "state/sound_link.h"

namespace sf {

SF_REGISTER_TYPE(TutorialManager);

void TutorialManager::describe(TypeBuilder<TutorialManager>& t) {
  t.fields(SF_MEMBERS(tutorials, gm, vcam, PizaTutCompleteCam, upgrdationpanel, savePath, savings))
      .field(SF_MEMBER(savePath)).unit("save file").unique()
      .state(SF_MEMBERS(currentTutroialno, tutCompleted))
      .ops(SF_MEMBERS(TutTaskComp, TutorialOnner, TutorialComp, Save, Load, Clear));
}

TutorialManager* TutorialManager::instance = nullptr;

namespace {
void setActive(SceneObject* o, bool on) {
  if (o) o->setActive(on);
}
void setAll(const std::vector<Handle<SceneObject>>& objs, bool on) {
  for (SceneObject* o : objs) setActive(o, on);
}
}  // namespace

TutorialManager::~TutorialManager() {
  if (instance == this) instance = nullptr;
  tutorial::withdraw(this);
}

void TutorialManager::onCreated() {
  instance = this;
  tutorial::publish(this);
  saving::registerOwner(*this, *this);
}

GameManager* TutorialManager::manager() const { return gm ? gm.get() : GameManager::instance; }

// Null is also the normal answer after the last task: with 5 tasks, indexes 0 to 4 give a task and
// 5 gives null until the end begins.
const Tutorials* TutorialManager::currentTask() const {
  if (currentTutroialno < 0 || currentTutroialno >= static_cast<std::int32_t>(tutorials.size())) return nullptr;
  return &tutorials[static_cast<size_t>(currentTutroialno)];
}

// The scheduled call is the only record of the wait, so this name must match the one used in
// TutorialOnner.
bool TutorialManager::waitingForCash() const { return isScheduled("TutorialOnner"); }

// Repeated every frame, so an object that other code shows again is hidden at once. It already
// applies while the task waits for cash or for the previous task's delay.
void TutorialManager::onFrame() {
  if (tutCompleted) return;
  if (const Tutorials* task = currentTask()) setAll(task->toOfObjs, false);
}

// Also copies the saved flag into the running one, which is what stops onFrame after a finished
// tutorial is loaded.
bool TutorialManager::Completed() {
  tutCompleted = savings.isCompleted;
  return tutCompleted;
}

void TutorialManager::Resume() {
  if (tutCompleted || savings.isCompleted) return;
  const auto count = static_cast<std::int32_t>(tutorials.size());
  std::int32_t at = savings.tuttaskno;
  if (at < 0) {
    Log::errorf("tutorial: saved task {} is no task; starting at the first", at);
    at = 0;
  }
  if (at >= count) {
    // Every task was done, but the game closed before the end came.
    currentTutroialno = count;
    TutorialComp();
    return;
  }
  // Set before the call, since TutorialOnner finds its task through this index.
  currentTutroialno = at;
  TutorialOnner();
}

// Starts the current task or asks again later. With a price of 50 and 30 in the wallet nothing is
// shown, and the check repeats each second until the wallet holds 50 or more.
void TutorialManager::TutorialOnner() {
  const Tutorials* task = currentTask();
  if (!task || tutCompleted) return;
  const GameManager* g = manager();
  if ((g ? g->playerCoins : 0) < task->priceOfTutorial) {
    // Keeps at most one re-check due, even when this is called again during the wait.
    cancelScheduled("TutorialOnner");
    schedule("TutorialOnner", kWalletRecheck, [this] { TutorialOnner(); });
    return;
  }
  setAll(task->toOnObjs, true);
  setAll(task->toOfObjs, false);
  if (task->cameraeffect) startRoutine(CameraShot(task->targetofcam));
}

// The target is taken by value because the routine outlives the call that started it. vcam is
// tested again after the wait, as it may have been destroyed meanwhile.
Routine TutorialManager::CameraShot(Handle<SceneObject> target) {
  if (!vcam || !target) co_return;
  vcam->setTargets(target);
  vcam->object().setActive(true);
  co_await waitSeconds(kShotSeconds);
  if (vcam) vcam->object().setActive(false);
}

// A report with another task's id is ignored, so objects can report whenever they are used. The
// current task can be completed even while it still waits for cash.
void TutorialManager::TutTaskComp(int taskToCompleteId) {
  if (tutCompleted || savings.isCompleted) return;
  const Tutorials* task = currentTask();
  if (!task || task->taskId != taskToCompleteId) return;
  setAll(task->toOnObjs, false);
  setAll(task->toOfObjs, true);
  const float delay = task->nexttaskOnnerTime;
  ++currentTutroialno;
  // A wallet re-check still due was for the task just done; left alone it would start the
  // next task early, and again when the delay ends.
  cancelScheduled("TutorialOnner");
  // Kept now, not only once the next task starts: a player who quits during the delay would
  // otherwise get back a task whose report may never come again (a pad that is gone).
  savings.tuttaskno = currentTutroialno;
  Save();
  startRoutine(NextTask(++turn_, delay));
}

Routine TutorialManager::NextTask(std::uint32_t turn, float delay) {
  co_await waitSeconds(delay);
  // If turn 1 is still waiting when another task is completed, turn_ becomes 2; the first routine
  // wakes, compares 1 with 2 and leaves the start to the second.
  if (turn != turn_) co_return;
  if (currentTutroialno >= static_cast<std::int32_t>(tutorials.size()))
    TutorialComp();
  else
    TutorialOnner();
  savings.tuttaskno = currentTutroialno;
  Save();
}

void TutorialManager::TutorialComp() {
  save::CommitGroup commit;  // the tutorial's file and "tutcomp"
  // Both flags are set before the closing wait, so late reports are dropped and onFrame stops
  // hiding objects while the ending plays.
  savings.isCompleted = true;
  tutCompleted = true;
  startRoutine(Finish());
  if (auto* prefs = engine().service<PreferenceStore>()) prefs->setInt("tutcomp", 1);
  Save();
}

// Takes 8 seconds in all: 3 until the completion view comes on and 5 while it is shown.
Routine TutorialManager::Finish() {
  co_await waitSeconds(kFinishSeconds);
  setActive(upgrdationpanel, false);
  setActive(PizaTutCompleteCam, true);
  // The end is marked where the completion view looks, or where the player stands.
  const FollowCamera* view = PizaTutCompleteCam ? PizaTutCompleteCam->get<FollowCamera>() : nullptr;
  const SceneObject* mark = view && view->lookAt ? view->lookAt.get() : view && view->follow ? view->follow.get() : nullptr;
  if (!mark && Player::instance) mark = &Player::instance->object();
  if (mark) feedback::opened(Opening::tutorial, mark->position());
  sound::tutorialDone();
  co_await waitSeconds(kFinishViewSeconds);
  if (PanelGroup* panel = upgrdationpanel ? upgrdationpanel->get<PanelGroup>() : nullptr) panel->alpha = 1.f;
  setActive(PizaTutCompleteCam, false);
  if (GameManager* g = manager()) {
    g->CashManSpawner();
    g->Adpreviwer();
  }
  // Kept last, with no wait after it, so that the whole ending is done before the object goes
  // inactive.
  object().setActive(false);
}

void TutorialManager::Save() { saving::save(savePath, savings); }

// Fills savings only; Resume and Completed carry the values into the running fields. Without a
// saved record, savings stays as it is.
void TutorialManager::Load() {
  if (std::optional<Savingtutdata> saved = saving::load<Savingtutdata>(savePath)) {
    savings.isCompleted = saved->isCompleted;
    savings.tuttaskno = saved->tuttaskno;
  }
}

void TutorialManager::Clear() { saving::clear(savePath); }

}  // namespace sf
