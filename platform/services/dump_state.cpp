/*
 * Teaches the state dump to describe animators, audio sources, particle effects and haptics. Each
 * writer is a captureless lambda that reads its component's or service's counters and state when
 * called and returns JSON.
 */
#include "platform/services/dump_state.h"

#include "platform/data/dump.h"
#include "platform/services/animator.h"
#include "platform/services/audio.h"
#include "platform/services/device.h"
#include "platform/services/particles.h"

namespace sf {

namespace {

template <class Map>
json asObject(const Map& m) {
  // Starts as an object so that an empty map is written as {} and not as null.
  json out = json::object();
  for (const auto& [k, v] : m) out[k] = v;
  return out;
}

json pulseJson(const HapticPulse& p) { return {{"intensity", p.intensity}, {"sharpness", p.sharpness}}; }

}  // namespace

void addServiceStateToDumps() {
  // The flag outlives the call, so a second call returns before registering the writers again.
  static bool done = false;
  if (done) return;
  done = true;
  addDumpState(typeid(Animator), [](const Component& c) {
    // static_cast does no checking; it relies on the writer being registered under the matching
    // typeid.
    const auto& a = static_cast<const Animator&>(c);
    return json{{"flags", asObject(a.flags())},
                {"floats", asObject(a.floats())},
                {"triggersPending", asObject(a.pendingTriggers())},
                {"triggerCounts", asObject(a.triggerCounts())}};
  });
  addDumpState(typeid(AudioSource), [](const Component& c) {
    const auto& a = static_cast<const AudioSource&>(c);
    return json{{"playing", a.isPlaying()}, {"plays", a.playCount()}, {"oneShots", a.oneShotCount()}};
  });
  addDumpState(typeid(ParticleEffect), [](const Component& c) {
    const auto& p = static_cast<const ParticleEffect&>(c);
    return json{{"playing", p.isPlaying()}, {"plays", p.playCount()}, {"stops", p.stopCount()}};
  });
  addDumpSection("haptics", [](const Engine& e) -> json {
    // Without a haptics service the pointer is null, both casts below fail and the section is
    // null.
    const Haptics* h = e.service<Haptics>();
    if (const auto* headless = dynamic_cast<const HeadlessHaptics*>(h)) {
      json out = {{"pulses", headless->count()}};
      // "last" is left out until there has been a pulse, so a default 0/0 is not mistaken for one.
      if (headless->count() > 0) out["last"] = pulseJson(headless->last());
      return out;
    }
    if (const auto* rec = dynamic_cast<const RecordingHaptics*>(h)) {
      json out = {{"pulses", rec->pulses.size()}};
      if (!rec->pulses.empty()) out["last"] = pulseJson(rec->pulses.back());
      return out;
    }
    return nullptr;  // a back end that does not count
  });
}

}  // namespace sf
