/*
 * Keeps two capped lists of timed marks and drops the finished ones when a list is read, not on a
 * timer. show() and fly() stamp each mark with the engine's time, and texts() and flights() forget
 * the expired before handing out the list.
 */
#include "platform/ui/popups.h"

#include <algorithm>

#include "platform/data/dump.h"
#include "platform/engine/engine.h"

namespace sf {

namespace {
// Stamps it with the time and keeps it, the oldest making room.
template <class T>
void keep(std::deque<T>& list, T item, double now, int& shown) {
  item.born = now;
  // A length of zero or less would count as finished at the very instant the mark was added, so
  // 0.05 seconds is the least.
  item.seconds = std::max(item.seconds, 0.05f);
  if (list.size() >= Popups::kMost) list.pop_front();
  list.push_back(std::move(item));
  // A running total: it does not go down when marks expire or are pushed out.
  ++shown;
}
}  // namespace

void Popups::show(FloatingText text) { keep(texts_, std::move(text), engine_.now(), textsShown_); }

void Popups::fly(Flight flight) { keep(flights_, std::move(flight), engine_.now(), flightsShown_); }

void Popups::forget() {
  const double now = engine_.now();
  std::erase_if(texts_, [now](const FloatingText& t) { return now - t.born >= t.seconds; });
  std::erase_if(flights_, [now](const Flight& f) { return now - f.born >= f.seconds || !f.to; });
}

const std::deque<FloatingText>& Popups::texts() {
  forget();
  return texts_;
}

const std::deque<Flight>& Popups::flights() {
  forget();
  return flights_;
}

Popups& installPopups(Engine& engine) {
  auto p = std::make_shared<Popups>(engine);
  engine.setService<Popups>(p);
  addServicesSection("popups", [](const Engine& e) -> nlohmann::json {
    Popups* popups = e.service<Popups>();
    if (!popups) return nullptr;
    nlohmann::json texts = nlohmann::json::array();
    for (const FloatingText& t : popups->texts()) texts.push_back(t.text);
    return {{"textsShown", popups->textsShown()},
            {"flightsShown", popups->flightsShown()},
            {"texts", std::move(texts)},
            {"flying", popups->flights().size()}};
  });
  return *p;
}

}  // namespace sf
