/*
 * Turns a sprite name into a Sprite loaded from its JSON file, remembering each answer so that
 * later lookups skip the file.
 */
#include "platform/ui/sprite.h"

#include <cctype>

#include "platform/data/loader.h"
#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace sf {

SF_REGISTER_TYPE(Sprite);

void Sprite::describe(TypeBuilder<Sprite>& t) { t.fields(SF_MEMBERS(shapes)); }

namespace {
bool plainName(const std::string& n) {
  if (n.empty() || n.size() > 64) return false;
  for (char c : n)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}
}  // namespace

const Sprite* SpriteLibrary::find(const std::string& name) {
  if (name.empty()) return nullptr;
  if (auto it = known_.find(name); it != known_.end()) return it->second;
  const Sprite* found = nullptr;
  // The name becomes part of a path, so one with '/' or '.' is refused before the loader sees it.
  if (!plainName(name)) {
    Log::errorf("no sprite \"{}\": a sprite's name is letters, digits, '_' and '-'", name);
  } else {
    const std::string path = "sprites/" + name + ".json";
    if (Result<Asset*> a = loadAsset(engine_, dir_, path); !a)
      Log::errorf("no sprite \"{}\": {}", name, a.error().message());
    else if (!(found = dynamic_cast<const Sprite*>(*a)))
      Log::errorf("no sprite \"{}\": {} is a {}, not a Sprite", name, path, *a ? (*a)->typeName() : "nothing");
  }
  // Failures are kept as null too, so a bad name is logged once and not tried again.
  known_[name] = found;
  return found;
}

}  // namespace sf
