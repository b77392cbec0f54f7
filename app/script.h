#pragma once
// Timed input scripts: a text file of commands that drive a run the way a player would.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"

namespace sf {

class Touchscreen;

struct ScriptCommand {
  int line = 0;
  std::string verb;
  std::vector<std::string> args;
  double seconds = 0;  // wait / hold / drag
  float x = 0, y = 0;  // pointer, the start of a drag (widget space)
  float toX = 0, toY = 0;  // the end of a drag
  // The command as a line of a script ("click playButton").
  std::string text() const;
};

class InputScript {
 public:
  InputScript();
  ~InputScript();
  InputScript(const InputScript&) = delete;
  InputScript& operator=(const InputScript&) = delete;

  // Parses the whole text; fails with the first error ("FILE:LINE: what").
  Status parse(const std::string& text, const std::string& fileName);
  Status load(const std::string& path);

  // Runs after every frame until the script ends, or until it is destroyed.
  void attach(Engine& engine);
  bool finished() const { return next_ >= commands_.size() && holds_.empty(); }
  // Runs what is due now without waiting for a frame (a replay runs a recorded command so).
  void runNow(Engine& engine) { step(engine); }
  const std::vector<ScriptCommand>& commands() const { return commands_; }

  // Commands beyond the built-in ones (the game adds its own, e.g. walking the character).
  // A handler runs the command and returns true once it is done (it is called every frame
  // until then); it reports bad arguments at parse time through `check`.
  struct Verb {
    std::string name;
    int minArgs = 0, maxArgs = 0;
    std::function<bool(Engine&, const ScriptCommand&, bool first)> run;
    // Refuses bad arguments with what is wrong with them; optional.
    std::function<Status(const ScriptCommand&)> check;
  };
  static void addVerb(Verb v);

  // The object a command names: by its designer id first, then by its name (kept objects too).
  static SceneObject* findObject(const Engine& engine, const std::string& id) {
    const std::vector<SceneObject*> all = engine.allObjects();
    for (SceneObject* o : all)
      if (o->key() == id) return o;
    for (SceneObject* o : all)
      if (o->name == id) return o;
    return nullptr;
  }

 private:
  void step(Engine& engine);
  bool run(Engine& engine, const ScriptCommand& c, bool first);
  // Runs `call`, or says what stopped it.
  static Status callOperation(Engine& engine, const ScriptCommand& c);
  // The screen a finger works: the window's, or without one a screen of the script's own.
  Touchscreen& screen(Engine& engine);
  // The pointer verbs (pointer, pointer down, pointer up, drag); true once done.
  bool runPointer(Engine& engine, const ScriptCommand& c, bool first);

  std::string fileName_;
  std::vector<ScriptCommand> commands_;
  size_t next_ = 0;
  bool started_ = false;
  double waitUntil_ = -1;
  struct Hold {
    int key;
    double until;
  };
  std::vector<Hold> holds_;
  std::vector<int> releaseKeys_;
  std::unique_ptr<Touchscreen> ownScreen_;
  Vec2 pointerAt_{0.f};  // where the script's finger last was, widget space
  double dragFrom_ = 0;  // when the drag under way began
  Engine* engine_ = nullptr;
  int observer_ = -1;
};

}  // namespace sf
