#include "platform/render/page.h"

#include <emscripten.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <exception>
#include <string>

#include "platform/data/dump.h"
#include "platform/engine/engine.h"
#include "platform/render/canvas.h"
#include "platform/render/window.h"
#include "platform/ui/widgets.h"

namespace sf {
namespace {

struct Loop {
  std::function<bool()> frame;
  std::function<void()> done;
};

void step(void* arg) {
  auto* loop = static_cast<Loop*>(arg);
  bool more = false;
  try {
    more = loop->frame();
  } catch (const std::exception& e) {
    emscripten_cancel_main_loop();
    pageFailed(e.what());
    return;
  }
  if (more) return;
  emscripten_cancel_main_loop();
  loop->done();
}

Engine* g_engine = nullptr;
Window* g_window = nullptr;
std::string g_state;

// clang-format off
EM_JS(void, sf_page_ended, (int code), {
  if (Module["sfEnded"]) Module["sfEnded"](code);
});
EM_JS(void, sf_page_vibrate, (int ms), {
  if (navigator.vibrate) navigator.vibrate(ms);
});
EM_JS(void, sf_page_failed, (const char* why), {
  if (Module["sfFailed"]) Module["sfFailed"](UTF8ToString(why));
});
EM_JS(int, sf_page_here, (), {
  return typeof document !== "undefined";
});
// clang-format on

}  // namespace

void VibratingHaptics::pulse(float intensity, float sharpness) {
  HeadlessHaptics::pulse(intensity, sharpness);
  // A phone's transient pulse, as a vibration the browser can give: stronger is longer, sharper
  // is shorter.
  const HapticPulse p = last();
  const int ms = int(8.f + 32.f * p.intensity * (1.f - 0.5f * p.sharpness) + 0.5f);
  if (p.intensity > 0.f) sf_page_vibrate(ms);
}

bool inPage() { return sf_page_here() != 0; }

void runEachFrame(std::function<bool()> frame, std::function<void()> done) {
  // The loop lives as long as the page.
  auto* loop = new Loop{std::move(frame), std::move(done)};
  emscripten_set_main_loop_arg(step, loop, 0, false);
}

void exposeState(Engine& engine) { g_engine = &engine; }
void exposeWindow(Window* window) { g_window = window; }

void pageEnded(int code) { sf_page_ended(code); }

void pageFailed(const std::string& why) {
  std::fprintf(stderr, "shopfloor: stopped: %s\n", why.c_str());
  sf_page_failed(why.c_str());
}

}  // namespace sf

// Where a widget shows, for a test's tap: "[x, y, width, height]" in the page's CSS pixels from
// the canvas's top left, for the active object of that designer id (or name); "null" without one.
extern "C" EMSCRIPTEN_KEEPALIVE const char* sf_widget_rect(const char* id, float width, float height) {
  if (!sf::g_engine) return "null";
  const std::vector<sf::SceneObject*> all = sf::g_engine->allObjects();
  const sf::RectTransform* rt = nullptr;
  for (int byName = 0; byName < 2 && !rt; ++byName)
    for (sf::SceneObject* o : all)
      if (o->activeInHierarchy() && (byName ? o->name == id : o->key() == id))
        if ((rt = o->get<sf::RectTransform>())) break;
  if (!rt) return "null";
  const sf::Rect r = rt->screenRect();
  sf::Canvas c;
  c.windowWidth = width;
  c.windowHeight = height;
  const sf::Vec2 a = c.toWindow(r.min), b = c.toWindow(r.max);
  sf::g_state = "[" + std::to_string(a.x) + "," + std::to_string(b.y) + "," + std::to_string(b.x - a.x) + "," +
                std::to_string(a.y - b.y) + "]";
  return sf::g_state.c_str();
}

// What can be pressed of the ads SDK's screens: [[label, x, y, width, height], ...] in CSS pixels.
extern "C" EMSCRIPTEN_KEEPALIVE const char* sf_ad_buttons() {
  nlohmann::json out = nlohmann::json::array();
  if (sf::g_window)
    for (const auto& [label, box] : sf::g_window->adButtons())
      out.push_back({label, box.first.x, box.first.y, box.second.x - box.first.x, box.second.y - box.first.y});
  sf::g_state = out.dump();
  return sf::g_state.c_str();
}

// The game's speed from now on (Module.sfSpeed(n)): the benchmark grows the mall fast, then counts
// the frames of ordinary play.
extern "C" EMSCRIPTEN_KEEPALIVE void sf_set_speed(float speed) {
  if (sf::g_engine) sf::g_engine->setSpeed(speed);
}

// What Module.sfState() returns; valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* sf_state_json() {
  if (!sf::g_engine) return "null";
  sf::g_state = sf::dumpState(*sf::g_engine).dump();
  return sf::g_state.c_str();
}
