#include "state/saving.h"

#include "platform/engine/engine.h"
#include "platform/engine/object.h"
#include "platform/engine/log.h"
#include "platform/save/file_io.h"
#include "platform/services/data_folder.h"

namespace sf::saving {

namespace {
std::string& library() {
  static std::string name(records::kDefaultLibrary);
  return name;
}

// The engine's list of saving objects.
class Owners {
 public:
  struct Entry {
    SavingBehaviour* owner = nullptr;
    Handle<Component> behaviour;  // empty for an asset, which lives as long as the engine
    bool asset = false;
  };
  std::vector<Entry> entries;
};

Owners& ownersOf(Engine& e) { return e.serviceMade<Owners>(); }
}  // namespace

void registerOwner(Component& behaviour, SavingBehaviour& owner) {
  auto& list = ownersOf(behaviour.engine()).entries;
  // Destroyed owners leave as others come, so the list stays as long as a scene.
  std::erase_if(list, [](const Owners::Entry& e) { return !e.asset && !e.behaviour; });
  list.push_back({&owner, &behaviour, false});
}

void registerOwner(SavingBehaviour& asset) {
  if (Engine* e = Engine::current()) ownersOf(*e).entries.push_back({&asset, {}, true});
}

std::vector<SavingBehaviour*> owners(Engine& engine) {
  std::vector<SavingBehaviour*> out;
  for (const Owners::Entry& e : ownersOf(engine).entries)
    if (e.asset || e.behaviour) out.push_back(e.owner);
  return out;
}

// The view points into the shared string, so one obtained before setLibraryName must not be used
// after it.
std::string_view libraryName() { return library(); }
void setLibraryName(std::string name) { library() = std::move(name); }

std::optional<std::string> fileFor(std::string_view savePath) {
  Engine* e = Engine::current();
  DataFolder* folder = e ? e->service<DataFolder>() : nullptr;
  SF_FAIL_IF_V(!folder, std::nullopt, "no data folder for save file \"{}\"", savePath);
  return folder->savePathFor(savePath);
}

bool saved(const Status& st) {
  // A full disk fails every save of a file: one line says so until the file is written again.
  if (!st && save::firstFailureSinceWritten(st.error().file)) Log::errorf("save failed: {}", st.error().message());
  return bool(st);
}

bool reportFailedWrites() {
  // Told once per file by the save layer already.
  const std::vector<Error> failed = save::takeWriteFailures();
  for (const Error& e : failed) Log::errorf("save failed: {}", e.message());
  return failed.empty();
}

bool finishWrites() {
  save::finishWrites();
  return reportFailedWrites();
}

void notRead(const std::string& file, const Error& error) {
  if (error.kind == Error::Kind::NotFound) return;
  // The bytes could not be read, which says nothing about them: the file is left as it is and
  // the game stops before it writes anything in its place.
  if (error.kind == Error::Kind::Io) return stopOnUnreadableFile(error);
  // Something else stands at that path (a folder, a FIFO, a device): not ours to move.
  SF_FAIL_IF(error.kind == Error::Kind::NotRegular, "save file not read: {}; left where it is", error.message());
  const auto aside = save::moveAside(file);
  Log::errorf("save file not read: {}; {}", error.message(),
              aside ? "moved aside to " + *aside : std::string("could not be moved aside"));
}

// False covers a missing file, a path that was refused and a failed deletion; only the last two
// log an error.
bool clear(std::string_view savePath) {
  const auto file = fileFor(savePath);
  if (!file) return false;
  const Result<bool> r = save::removeFile(*file);
  SF_FAIL_IF_V(!r, false, "could not delete {}: {}", *file, r.error().message());
  if (r.value()) Log::info("File Deleted");
  return r.value();
}

void overlayShelfFlags(RoomSlotSaving& into, const RoomSlotSaving& from) {
  if (!into.rooms || !from.rooms) return;
  // With 5 rooms in into and 3 in from, rooms 3 and 4 keep their own flags.
  for (size_t s = 0; s < into.rooms->size() && s < from.rooms->size(); ++s) {
    const auto& mine = (*into.rooms)[s];
    const auto& theirs = (*from.rooms)[s];
    if (!mine || !theirs || !mine->stacks || !theirs->stacks) continue;
    for (size_t k = 0; k < mine->stacks->size() && k < theirs->stacks->size(); ++k)
      if ((*mine->stacks)[k] && (*theirs->stacks)[k]) (*mine->stacks)[k]->isAvailable = (*theirs->stacks)[k]->isAvailable;
  }
}

}  // namespace sf::saving
