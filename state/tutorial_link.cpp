#include "state/tutorial_link.h"

#include "platform/engine/object.h"

namespace sf::tutorial {
namespace {
// Checked: a tutorial destroyed with its scene reads as gone before its destructor runs.
Handle<TutorialLink>& current() {
  static Handle<TutorialLink> h;
  return h;
}
}  // namespace

void publish(TutorialLink* t) { current() = t; }

void withdraw(const TutorialLink* t) {
  if (current().get() == t) current().reset();
}

TutorialLink* instance() { return current().get(); }

void report(int taskId) {
  if (TutorialLink* t = instance()) t->TutTaskComp(taskId);
}

}  // namespace sf::tutorial
