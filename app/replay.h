#pragma once
// Plays a recorded session back into the engine: the recorded input fed at the frames it came
// in, the frames run with their recorded durations, and the state compared with the
// recording's at each of its checks.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/recording.h"

namespace sf {

class Engine;
class PointerDispatcher;

namespace replay {

// What differs between the recorded session's game and set-up and this run's, to be said
// before it runs: the game's version, the designer data, the data folder (null: restored from
// the recording, so the same), the local time zone. Each is one sentence.
std::vector<std::string> setupWarnings(const Header& recorded, const GameVersion& game, const FolderState& assets,
                                       const FolderState* dataFolder);

class SessionReplay {
 public:
  // The first check that differed: after which frame, the check before it that matched, what
  // differs.
  struct Divergence {
    uint64_t frame = 0;
    std::optional<uint64_t> matchedAt;
    double gameTime = 0;
    std::vector<std::string> groups;
    std::string what;  // "GameManager.playerCoins: recorded [2500], replayed [2750]; ..."
  };

  // Call once the game is set up (services, ads SDK), before its first scene loads.
  SessionReplay(Engine& engine, const Recording& recording);
  ~SessionReplay();
  SessionReplay(const SessionReplay&) = delete;
  SessionReplay& operator=(const SessionReplay&) = delete;

  // Feeds what came before the first scene loaded.
  void beforeScene();
  // The scene has loaded: compares the state it starts in.
  void sceneLoaded();
  // Feeds what came before the next frame and gives its duration; false when the recording
  // has no more frames.
  bool beginFrame(float& dt);
  // Compares the state after the frame, where the recording checked it.
  void endFrame();
  // After the last frame (or when the run stopped early): feeds what came after the last
  // frame, if every frame was played, and compares the end state.
  void finish();

  // Told the first divergence as soon as it is found.
  std::function<void(const Divergence&)> onDivergence;

  const std::optional<Divergence>& divergence() const { return divergence_; }
  int checks() const { return checks_; }
  int mismatches() const { return mismatches_; }
  bool playedThrough() const { return playedThrough_; }

 private:
  const Entry* peek() const { return next_ < rec_.entries.size() ? &rec_.entries[next_] : nullptr; }
  void feedWhile(uint64_t frame);
  void feed(const Entry& e);
  void compare(const Entry& e);
  void restoreScreen();

  Engine& engine_;
  const Recording& rec_;
  size_t next_ = 0;
  uint64_t runLeft_ = 0;
  float runDt_ = 0;
  std::shared_ptr<SessionReplay*> self_;
  bool playedThrough_ = false;
  std::map<uint64_t, std::unique_ptr<PointerDispatcher>> dispatchers_;
  std::optional<InputEvent> screen_;             // the recorded ads screen, set again before each frame
  std::map<std::string, std::string> recorded_;  // the recording's state as of its last check
  Fingerprinter fingerprinter_;
  std::optional<Divergence> divergence_;
  std::optional<uint64_t> lastMatch_;
  int checks_ = 0, mismatches_ = 0;
};

}  // namespace replay
}  // namespace sf
