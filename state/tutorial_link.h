#pragma once
// The tutorial as the game below progression/ sees it: the game manager loads and resumes it at
// start, the reset clears its file, and shelves, supply containers and cashier areas report
// their tasks to the single one. The tutorial itself lives in progression/.
#include "state/saving.h"

namespace sf {

class TutorialLink : public SavingBehaviour {
 public:
  // What designers put behind a reference to one, for load errors.
  static constexpr const char* kTypeName = "TutorialManager";

  // Completes the current task when `taskToCompleteId` is its id; anything else is ignored.
  virtual void TutTaskComp(int taskToCompleteId) = 0;
  virtual void Load() = 0;
  // Whether the saved tutorial is finished.
  virtual bool Completed() = 0;
  // Goes on at the saved task: shows it (once the wallet allows) or, past the last, finishes.
  virtual void Resume() = 0;
};

namespace tutorial {
// The single tutorial publishes itself when it is created and withdraws when it goes.
void publish(TutorialLink* t);
void withdraw(const TutorialLink* t);
// The tutorial of the running scene, or null.
TutorialLink* instance();
// A reporter's call: `TutTaskComp(taskId)` on the single tutorial, when there is one.
void report(int taskId);
}  // namespace tutorial

}  // namespace sf
