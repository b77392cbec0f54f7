#pragma once
// The reward courier: walks in at intervals, waits at a spot with a cash bubble and a
// countdown, and pays a cash gift for a watched rewarded video; walks out when paid or when
// the time is up, and switches itself off at the exit, which starts the wait for its next visit.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "progression/rewarded_video.h"
#include "state/room_entry.h"

namespace sf {

class GameManager;
class NavAgent;
class Text;


// The waiting spots for one number of rooms opened.
struct Positions {
  std::vector<Handle<SceneObject>> positions;
  SF_RECORD(Positions, positions)
};

class CashMan : public Component {
  SF_COMPONENT(CashMan)
 public:
  Handle<NavAgent> set;
  Handle<GameManager> gm;
  std::vector<cashRange> roomUnlockCashRange;
  bool canPlayerEnter = false;
  std::int32_t maxCashGive = 0;  // cash of this visit's gift
  Handle<Text> cashText;
  std::vector<Positions> pos;
  Handle<SceneObject> outPos;
  float waitingTime = 120;  // seconds the courier waits for the player before leaving
  float mytime = 0;  // seconds left of the wait
  Handle<Text> timeRemaning;
  bool startTime = false;
  bool goingOut = false;
  Handle<SceneObject> videoPanel;
  Handle<Text> cahshImgRewardText;
  Handle<SceneObject> imageOfcash;
  Handle<SceneObject> cashGivePartices;
  Handle<SceneObject> indicator;

  // Closer than this to its destination counts as there.
  static constexpr float kArrived = 0.2f;
  static constexpr double kPaySeconds = 4.0;

  static void describe(TypeBuilder<Self>& t);

  // No tables written: entry n holds the gift of the n-th shop opened (entry 0, never used
  // while a shop is open from the start, that of the first) and the spots of the shops open.
  void onCreated() override;
  void onActivated() override;
  void onDeactivated() override;
  void onFrame() override;
  void onTriggerEnter(Collider& other) override;

  void YesVideoBtn();
  void Nobtn();
  void GiveReward();
  // Choose this visit's gift and spot; each returns false when the designer data has none.
  bool Cashsetter();
  bool Positionsetter();

  // The countdown as the label shows it.
  static std::string countdownText(float secondsLeft);
  // A gift was paid on this visit.
  bool paid() const { return paid_; }

 private:
  bool arrived() const;
  void faceSpot(float dt);
  Routine PayOut();
  // The entry for the rooms opened, the last one when there are more rooms than entries.
  template <class T>
  const T* entryFor(const std::vector<T>& table, const char* what);

  RewardListener reward_;
  bool paid_ = false;
  bool clampTold_ = false;
};

}  // namespace sf
