/*
 * Turns script text into a list of commands and plays that list against a running engine. Parsing
 * checks verbs, argument counts and, for the built-in verbs, numbers and key names, so running can
 * use the stored values without testing them again. Once attached, a frame observer calls step,
 * which first lets go of keys that are due and then runs commands in order until one reports that
 * it needs another frame. Object names and operation arguments can only be resolved against the
 * live scene, so those errors are logged at run time and the script carries on. Verbs added from
 * outside sit in one list shared by every script.
 */
#include "app/script.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <typeindex>

#include "platform/data/dump.h"
#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/render/touchscreen.h"
#include "platform/services/input.h"
#include "platform/services/input_recorder.h"
#include "platform/ui/widgets.h"

namespace sf {

namespace {

// A function-local static is built on first use, so a verb can be added during static
// initialisation of another source file.
std::vector<InputScript::Verb>& extraVerbs() {
  static std::vector<InputScript::Verb> v;
  return v;
}

// The pointer leads into the vector, so it holds only until the next addVerb.
const InputScript::Verb* findVerb(const std::string& name) {
  for (auto& v : extraVerbs())
    if (v.name == name) return &v;
  return nullptr;
}

// Accepts a word only if all of it is a finite number: "12abc" fails on the used count, "inf" and
// "nan" on isfinite, and stod's exceptions become false. out may have been changed even when the
// result is false.
bool parseNumber(const std::string& s, double& out) {
  try {
    size_t used = 0;
    out = std::stod(s, &used);
    return used == s.size() && std::isfinite(out);
  } catch (...) {
    return false;
  }
}

// Tries the name as written, then with its first letter lowered, then all in lower case:
// "LeftArrow", "leftArrow", "leftarrow". Key::unknown comes back only when all three miss.
Key parseKey(const std::string& name) {
  Key k = keyFromName(name);
  if (k != Key::unknown) return k;
  std::string lower = name;
  if (!lower.empty()) lower[0] = char(std::tolower(static_cast<unsigned char>(lower[0])));
  k = keyFromName(lower);
  if (k != Key::unknown) return k;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return keyFromName(lower);
}

}  // namespace

// A later verb replaces an earlier one of the same name. Built-in names are matched first in both
// parse and run, so a verb added under one of those is not reached.
void InputScript::addVerb(Verb v) {
  auto& all = extraVerbs();
  all.erase(std::remove_if(all.begin(), all.end(), [&](auto& x) { return x.name == v.name; }), all.end());
  all.push_back(std::move(v));
}

Status InputScript::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error(path + ": cannot be read");
  std::stringstream ss;
  ss << in.rdbuf();
  return parse(ss.str(), path);
}

// Replaces the command list and stops at the first bad line. Commands before that line stay in the
// list, so the returned status has to be looked at before the script is run.
Status InputScript::parse(const std::string& text, const std::string& fileName) {
  fileName_ = fileName;
  commands_.clear();
  std::istringstream lines(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(lines, raw)) {
    ++lineNo;
    // A '#' cuts the line wherever it stands, even inside a word, so no argument can contain one.
    if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
    std::istringstream words(raw);
    ScriptCommand c;
    c.line = lineNo;
    // Blank and comment-only lines give no command but are still counted, which keeps the line
    // numbers in messages right.
    if (!(words >> c.verb)) continue;
    for (std::string w; words >> w;) c.args.push_back(w);
    auto fail = [&](const std::string& what) { return Error(fmt::format("{}:{}: {}", fileName, lineNo, what)); };
    auto want = [&](size_t n, const char* usage) -> Status {
      if (c.args.size() == n) return {};
      return fail(fmt::format("'{}' takes {}", c.verb, usage));
    };
    if (c.verb == "wait") {
      if (Status st = want(1, "a number of seconds"); !st) return st;
      if (!parseNumber(c.args[0], c.seconds) || c.seconds < 0) return fail("'" + c.args[0] + "' is not a number of seconds");
    } else if (c.verb == "press" || c.verb == "hold") {
      if (Status st = want(c.verb == "press" ? 1 : 2, c.verb == "press" ? "a key name" : "a key name and seconds"); !st)
        return st;
      if (parseKey(c.args[0]) == Key::unknown) return fail("unknown key '" + c.args[0] + "'");
      if (c.verb == "hold" && (!parseNumber(c.args[1], c.seconds) || c.seconds < 0))
        return fail("'" + c.args[1] + "' is not a number of seconds");
    } else if (c.verb == "click") {
      if (Status st = want(1, "an object id"); !st) return st;
    } else if (c.verb == "pointer" && !c.args.empty() && c.args[0] == "up") {
      if (c.args.size() != 1) return fail("'pointer up' takes nothing more");
    } else if (c.verb == "pointer") {
      // down doubles as an index offset: "pointer down 10 20" reads its numbers from args 1 and 2,
      // "pointer 10 20" from args 0 and 1.
      const bool down = !c.args.empty() && c.args[0] == "down";
      if (Status st = want(down ? 3 : 2, down ? "down, x and y" : "x and y"); !st) return st;
      double x, y;
      if (!parseNumber(c.args[down], x) || !parseNumber(c.args[down + 1], y))
        return fail("pointer position must be two numbers");
      c.x = float(x);
      c.y = float(y);
    } else if (c.verb == "drag") {
      if (Status st = want(5, "x1 y1 x2 y2 and seconds"); !st) return st;
      double v[5];
      for (int i = 0; i < 5; ++i)
        if (!parseNumber(c.args[size_t(i)], v[i])) return fail("'" + c.args[size_t(i)] + "' is not a number");
      if (v[4] < 0) return fail("'" + c.args[4] + "' is not a number of seconds");
      c.x = float(v[0]);
      c.y = float(v[1]);
      c.toX = float(v[2]);
      c.toY = float(v[3]);
      c.seconds = v[4];
    } else if (c.verb == "services") {
      if (Status st = want(1, "a file name"); !st) return st;
    } else if (c.verb == "move") {
      if (Status st = want(2, "two object ids"); !st) return st;
    } else if (c.verb == "dump") {
      if (Status st = want(1, "a file name"); !st) return st;
    } else if (c.verb == "call") {
      if (c.args.size() < 2) return fail("'call' takes an object id, an operation and its arguments");
    } else if (const Verb* v = findVerb(c.verb)) {
      if (int(c.args.size()) < v->minArgs || int(c.args.size()) > v->maxArgs)
        return fail(fmt::format("'{}' takes {} to {} arguments", c.verb, v->minArgs, v->maxArgs));
      // The check returns only what is wrong; fail puts the file and line in front of it.
      if (v->check)
        if (Status st = v->check(c); !st) return fail(st.error().message());
    } else {
      return fail("unknown command '" + c.verb + "'");
    }
    commands_.push_back(std::move(c));
  }
  return {};
}

InputScript::InputScript() = default;

// The observer holds a raw this, so it must go before the script does. The engine therefore has to
// outlive an attached script.
InputScript::~InputScript() {
  if (engine_) engine_->removeFrameObserver(observer_);
}

// Dropping the earlier observer first keeps a second attach from stepping the script twice a
// frame.
void InputScript::attach(Engine& engine) {
  if (engine_) engine_->removeFrameObserver(observer_);
  engine_ = &engine;
  observer_ = engine.addFrameObserver([this, &engine] { step(engine); });
}

// Returns true when the command is done and false to be called again on the next step, with first
// set only on the first call. A command that fails is logged and counts as done.
bool InputScript::run(Engine& e, const ScriptCommand& c, bool first) {
  Input* input = e.service<Input>();
  auto where = [&] { return fmt::format("{}:{}", fileName_, c.line); };
  // These act on the scene, not through the input services: a recording keeps the command itself.
  std::optional<RecordedInput> told;
  // Declared at function scope so that it lives until the command has run.
  if (c.verb == "click" || c.verb == "move" || c.verb == "call")
    told.emplace(e, InputEvent{.kind = InputEvent::Kind::command, .text = c.text()});
  if (c.verb == "wait") {
    // The deadline is fixed on the first call. The small slack absorbs rounding: ten steps of 0.1
    // add up to slightly less than 1, and "wait 1" would otherwise take one more frame.
    if (first) waitUntil_ = e.now() + c.seconds;
    return e.now() + 1e-9 >= waitUntil_;
  }
  if (c.verb == "press" || c.verb == "hold") {
    if (!input) return true;
    const Key k = parseKey(c.args[0]);
    input->press(k);
    // Neither verb blocks the script. A pressed key is let go at the start of the next step, a
    // held one once its time has passed, so two holds in a row overlap unless a wait stands
    // between them.
    if (c.verb == "press")
      releaseKeys_.push_back(int(k));
    else
      holds_.push_back({int(k), e.now() + c.seconds});
    return true;
  }
  if (c.verb == "pointer" || c.verb == "drag") return runPointer(e, c, first);
  if (c.verb == "click") {
    SceneObject* o = InputScript::findObject(e, c.args[0]);
    Button* b = o ? o->get<Button>() : nullptr;
    if (!b)
      Log::errorf("{}: no button on an object '{}'", where(), c.args[0]);
    else if (!b->click())
      Log::errorf("{}: button '{}' is not interactable", where(), c.args[0]);
    return true;
  }
  if (c.verb == "move") {
    SceneObject* a = InputScript::findObject(e, c.args[0]);
    SceneObject* b = InputScript::findObject(e, c.args[1]);
    if (!a || !b)
      Log::errorf("{}: no object '{}'", where(), !a ? c.args[0] : c.args[1]);
    else
      a->setPosition(b->position());
    return true;
  }
  if (c.verb == "dump" || c.verb == "services") {
    std::ofstream out(c.args[0], std::ios::binary | std::ios::trunc);
    out << (c.verb == "dump" ? dumpState(e) : dumpServices(e)).dump(2) << "\n";
    if (!out) Log::errorf("{}: cannot write {}", where(), c.args[0]);
    return true;
  }
  if (c.verb == "call") {
    if (Status st = callOperation(e, c); !st) Log::errorf("{}: {}", where(), st.error().message());
    return true;
  }
  // The handler's own result is passed on, so it decides how many frames the command takes.
  if (const Verb* v = findVerb(c.verb)) return v->run(e, c, first);
  return true;
}

// The script's own screen is made once and kept, so that a down and a later up reach the same one.
Touchscreen& InputScript::screen(Engine& e) {
  if (Touchscreen* window = e.service<Touchscreen>()) return *window;
  if (!ownScreen_) ownScreen_ = std::make_unique<Touchscreen>(e);
  return *ownScreen_;
}

bool InputScript::runPointer(Engine& e, const ScriptCommand& c, bool first) {
  Touchscreen& s = screen(e);
  // Remembers the widget position as well as converting it, because "pointer up" has no
  // coordinates: after "pointer down 10 20" it lifts at 10, 20.
  auto at = [&](Vec2 widget) {
    pointerAt_ = widget;
    return s.canvas().toWindow(widget);
  };
  if (c.verb == "pointer") {
    if (c.args[0] == "up")
      s.up(at(pointerAt_));
    else if (c.args[0] == "down")
      s.down(at({c.x, c.y}));
    else
      s.move(at({c.x, c.y}));
    return true;
  }
  // drag: pressed at the start, moved a step every frame, let go at the end.
  if (first) {
    dragFrom_ = e.now();
    s.down(at({c.x, c.y}));
    if (c.seconds > 0) return false;
  }
  // The share of the drag done, capped at 1. For "drag 0 0 100 0 2" begun at time 5, time 5.5
  // gives 0.25 and x = 25. A drag of zero seconds skips the division and does its down, move and
  // up in one call.
  const float t = c.seconds > 0 ? float(std::min((e.now() - dragFrom_) / c.seconds, 1.0)) : 1.f;
  s.move(at(Vec2(c.x, c.y) + (Vec2(c.toX, c.toY) - Vec2(c.x, c.y)) * t));
  if (t < 1.f) return false;
  s.up(at({c.toX, c.toY}));
  return true;
}

Status InputScript::callOperation(Engine& e, const ScriptCommand& c) {
  // call OBJECT[/Type] OPERATION ARG...: the first component (of that type) that has it.
  const std::string& target = c.args[0];
  const std::string& opName = c.args[1];
  const auto slash = target.find('/');
  // Splits at the first slash: "door/Lock" gives id "door" and type "Lock". Without a slash,
  // substr takes the whole word.
  const std::string id = target.substr(0, slash);
  const std::string typeName = slash == std::string::npos ? "" : target.substr(slash + 1);
  SceneObject* o = findObject(e, id);
  if (!o) return Error(fmt::format("no object '{}'", id));
  const Registry& reg = Registry::global();
  Component* comp = nullptr;
  const OpInfo* op = nullptr;
  for (const auto& owned : o->components()) {
    const Component& ref = *owned;
    // typeid of the reference gives the component's actual class, which is the registry's key.
    // Components with no registered type are passed over.
    const TypeInfo* t = reg.find(std::type_index(typeid(ref)));
    if (!t || (!typeName.empty() && t->name != typeName)) continue;
    if ((op = t->op(opName))) {
      comp = owned.get();
      break;
    }
  }
  if (!op) {
    const std::string on = typeName.empty() ? "'" + id + "'" : "'" + target + "'";
    return Error(fmt::format("no operation '{}' on {}", opName, on));
  }
  const size_t given = c.args.size() - 2;
  if (given != op->args.size()) {
    std::string kinds;
    for (ArgKind k : op->args) kinds += (kinds.empty() ? "" : ", ") + argKindName(k);
    return Error(fmt::format("'{}' takes {} argument{}{}{}, not {}", opName, op->args.size(),
                             op->args.size() == 1 ? "" : "s", kinds.empty() ? "" : ": ", kinds, given));
  }
  // All arguments are converted before the call, so a bad one leaves the operation uncalled.
  std::vector<OpArg> values;
  for (size_t i = 0; i < given; ++i) {
    const std::string& a = c.args[i + 2];
    const ArgKind k = op->args[i];
    auto bad = [&] {
      return Error(fmt::format("argument {} of '{}' must be {}, not '{}'", i + 1, opName, argKindName(k), a));
    };
    double number = 0;
    switch (k) {
      case ArgKind::integer:
        // Takes whole numbers up to 2147483647 either side of zero, so the cast to int cannot
        // overflow: "1e3" passes, "2.5" does not.
        if (!parseNumber(a, number) || number != std::floor(number) || std::abs(number) > 2147483647.0) return bad();
        values.emplace_back(int(number));
        break;
      case ArgKind::number:
        if (!parseNumber(a, number)) return bad();
        values.emplace_back(float(number));
        break;
      case ArgKind::boolean:
        if (a != "true" && a != "false") return bad();
        values.emplace_back(a == "true");
        break;
      case ArgKind::text:
        values.emplace_back(a);
        break;
      case ArgKind::object: {
        // The word "null" passes a null pointer, so an object of that name cannot be given as an
        // argument.
        SceneObject* x = a == "null" ? nullptr : findObject(e, a);
        if (!x && a != "null") return Error(fmt::format("argument {} of '{}': no object '{}'", i + 1, opName, a));
        values.emplace_back(x);
        break;
      }
      case ArgKind::none:
        return bad();
    }
  }
  op->callWith(*comp, values);
  return {};
}

std::string ScriptCommand::text() const {
  std::string out = verb;
  for (const std::string& a : args) out += " " + a;
  return out;
}

// Releases come before commands, so a key pressed in one step stays down until the next and can
// then be pressed afresh.
void InputScript::step(Engine& e) {
  Input* input = e.service<Input>();
  if (input)
    for (int k : releaseKeys_) input->release(Key(k));
  releaseKeys_.clear();
  for (auto it = holds_.begin(); it != holds_.end();) {
    if (e.now() + 1e-9 >= it->until) {
      if (input) input->release(Key(it->key));
      it = holds_.erase(it);
    } else {
      ++it;
    }
  }
  // Commands that finish at once run back to back within one frame.
  while (next_ < commands_.size()) {
    // started_ survives the early return below, so a command that needs more frames sees first as
    // true only once.
    const bool first = !started_;
    started_ = true;
    if (!run(e, commands_[next_], first)) return;
    ++next_;
    started_ = false;
  }
}

}  // namespace sf
