/*
 * Writers that turn the state of the platform's services and of three component types into JSON
 * for the dumps. A component writer is handed the component it describes; a section writer is
 * handed the engine and either looks up a service or walks the scene's objects. A section whose
 * service is missing comes out as null. addServiceStateToDumps hangs them all on the dump
 * registry, so it has to run before a dump that should hold them.
 */
#include "platform/services/dump_state.h"

#include "platform/data/dump.h"
#include "platform/services/animator.h"
#include "platform/services/audio.h"
#include "platform/services/device.h"
#include "platform/services/particles.h"
#include "platform/services/save_warning.h"

namespace sf {

namespace {

template <class Map>
json asObject(const Map& m) {
  // Made an object up front, so an empty map is written as {} and not as null.
  json out = json::object();
  for (const auto& [k, v] : m) out[k] = v;
  return out;
}

json pulseJson(const HapticPulse& p) { return {{"intensity", p.intensity}, {"sharpness", p.sharpness}}; }

template <class List>
json texts(const List& l) {
  // An array from the start for the same reason: an empty list is written as [].
  json out = json::array();
  for (const auto& t : l) out.push_back(t);
  return out;
}

// A missing service casts to null as well, so it ends at the same null as an unknown back end.
// "last" is left out until there has been a pulse, which keeps a pulse of zero strength apart from
// none at all.
json haptics(const Engine& e) {
  const Haptics* h = e.service<Haptics>();
  if (const auto* headless = dynamic_cast<const HeadlessHaptics*>(h)) {
    json out = {{"pulses", headless->count()}};
    if (headless->count() > 0) out["last"] = pulseJson(headless->last());
    return out;
  }
  if (const auto* rec = dynamic_cast<const RecordingHaptics*>(h)) {
    json out = {{"pulses", rec->pulses.size()}};
    if (!rec->pulses.empty()) out["last"] = pulseJson(rec->pulses.back());
    return out;
  }
  return nullptr;  // a back end that does not count
}

// The volume in use and what sounds at it: every source playing, with its clips.
json sound(const Engine& e) {
  const Audio* a = e.service<Audio>();
  if (!a) return nullptr;
  json playing = json::array();
  for (const SceneObject* o : e.allObjects())
    for (const AudioSource* s : o->getAll<AudioSource>()) {
      if (!s->isPlaying()) continue;
      json clips = json::array();
      for (const AudioSource::Voice& v : s->voices()) clips.push_back(v.clip);
      // One entry for each playing source, so an object with two of them is listed twice. An
      // object without a key goes by its name, which need not be unique.
      playing.push_back({{"object", o->key().empty() ? o->name : o->key()},
                         {"volume", s->effectiveVolume()},
                         {"clips", std::move(clips)}});
    }
  return {{"masterVolume", a->masterVolume()}, {"playing", std::move(playing)}};
}

json quality(const Engine& e) {
  const QualityLevels* q = e.service<QualityLevels>();
  if (!q) return nullptr;
  const int level = q->level();
  // Another back end may report a level outside its table: it gets an empty name rather than an
  // index past the end. The sign is tested first because the cast would turn -1 into a huge
  // size_t.
  const bool named = level >= 0 && size_t(level) < q->names().size();
  return {{"level", level}, {"name", named ? q->names()[size_t(level)] : std::string()}};
}

json toasts(const Engine& e) {
  const Toast* t = e.service<Toast>();
  // After 70 toasts the headless back end gives a count of 70 but only the latest 64 texts; the
  // recording one keeps them all, so there the two agree.
  if (const auto* h = dynamic_cast<const HeadlessToast*>(t)) return {{"count", h->count()}, {"latest", texts(h->shown())}};
  if (const auto* r = dynamic_cast<const RecordingToast*>(t)) return {{"count", r->shown.size()}, {"latest", texts(r->shown)}};
  return nullptr;
}

// Only once saves have failed: a run that saves is dumped as before.
json saveWarning(const Engine& e) {
  const SaveWarning* w = e.service<SaveWarning>();
  if (!w || w->timesShown() == 0) return nullptr;
  return {{"shown", w->timesShown()}, {"text", w->text()}, {"last", w->lastShown()}};
}

json addresses(const Engine& e) {
  // Refused addresses never reach openChecked, so neither the count nor the list holds them.
  const AddressOpener* a = e.service<AddressOpener>();
  if (const auto* h = dynamic_cast<const HeadlessAddressOpener*>(a))
    return {{"count", h->count()}, {"latest", texts(h->opened())}};
  if (const auto* r = dynamic_cast<const RecordingAddressOpener*>(a))
    return {{"count", r->opened.size()}, {"latest", texts(r->opened)}};
  return nullptr;
}

// The effects on screen now, by the object that plays them.
json effects(const Engine& e) {
  // An effect may still be playing while its object is inactive in the hierarchy and so not shown,
  // which is why both are tested below.
  json playing = json::array();
  for (const SceneObject* o : e.allObjects())
    for (const ParticleEffect* p : o->getAll<ParticleEffect>())
      if (p->isPlaying() && o->activeInHierarchy()) playing.push_back(o->key().empty() ? o->name : o->key());
  return {{"playing", std::move(playing)}};
}

}  // namespace

void addServiceStateToDumps() {
  // The flag is one for the whole process, not one per engine; a second engine adds no second set
  // of writers.
  static bool done = false;
  if (done) return;
  done = true;
  // The static_cast relies on each writer being called just for components of the type it is
  // registered under.
  addDumpState(typeid(Animator), [](const Component& c) {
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
  // Haptics goes into both dumps, through the same writer; the sections after it go only into the
  // services' one.
  addDumpSection("haptics", haptics);
  addServicesSection("haptics", haptics);
  addServicesSection("sound", sound);
  addServicesSection("quality", quality);
  addServicesSection("toasts", toasts);
  addServicesSection("addresses", addresses);
  addServicesSection("saveWarning", saveWarning);
  addServicesSection("effects", effects);
}

}  // namespace sf
