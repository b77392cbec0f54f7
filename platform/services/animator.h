#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/object.h"

namespace sf {

// Animation parameters of a character: boolean flags, triggers, floats and the avatar the
// model is mapped with. Drawing reads the parameters; tests read the record of what was set.
class Animator : public Component {
  SF_COMPONENT(Animator)
 public:
  static void describe(TypeBuilder<Self>& t);

  std::string controller;
  std::string avatar;

  struct Change {
    enum class Kind { flag, trigger, resetTrigger, number, avatar };
    Kind kind;
    std::string name;
    float value = 0;  // flags as 0 / 1
  };
  // Only the latest changes are kept: characters set their speed every frame.
  static constexpr size_t kHistory = 512;

  // The latest changes, oldest first. Once full, each new change is written over the oldest,
  // in place: a record every frame costs no allocation.
  class History {
   public:
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Change& operator[](size_t i) const { return ring_[(first_ + i) % kHistory]; }
    void clear() { first_ = size_ = 0; }

   private:
    friend class Animator;
    Change& push();
    std::vector<Change> ring_;
    size_t first_ = 0, size_ = 0;
  };

  void setBool(std::string_view name, bool value);
  bool getBool(std::string_view name) const;
  void setTrigger(std::string_view name);
  void resetTrigger(std::string_view name);
  bool isTriggerSet(std::string_view name) const;
  // For the drawing side: takes a pending trigger, returning whether it was set.
  bool consumeTrigger(std::string_view name);
  // How often the trigger was fired in all.
  int triggerCount(std::string_view name) const;
  void setFloat(std::string_view name, float value);
  // Moves the value towards `value` smoothly, reaching most of the way after `dampTime` s.
  void setFloat(std::string_view name, float value, float dampTime, float deltaTime);
  float getFloat(std::string_view name) const;
  void setAvatar(std::string name);

  // Every parameter as it stands (for the state dump).
  const std::map<std::string, bool, std::less<>>& flags() const { return flags_; }
  const std::map<std::string, float, std::less<>>& floats() const { return floats_; }
  const std::map<std::string, bool, std::less<>>& pendingTriggers() const { return triggers_; }
  const std::map<std::string, int, std::less<>>& triggerCounts() const { return triggerCounts_; }

  // What changed, in order: setting a parameter to the value it has is not recorded.
  const History& history() const { return history_; }
  void clearHistory() { history_.clear(); }
  // Latest change of a parameter, or null.
  const Change* lastChange(std::string_view name) const;

 private:
  void record(Change::Kind k, std::string_view name, float v);
  std::map<std::string, bool, std::less<>> flags_;
  std::map<std::string, float, std::less<>> floats_;
  // The float set last: a character sets the same one every frame (entries are never erased).
  std::map<std::string, float, std::less<>>::iterator lastFloat_ = floats_.end();
  std::map<std::string, float, std::less<>>::iterator findFloat(std::string_view name);
  std::map<std::string, bool, std::less<>> triggers_;
  std::map<std::string, int, std::less<>> triggerCounts_;
  History history_;
};

}  // namespace sf
